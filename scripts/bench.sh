#!/usr/bin/env bash
# Builds the bench in Release and prints its table: start-up, the order list
# at 20 / 2,000 / 10,000 rows, peak memory, the settlement workbook, a cut sheet
# of 2,000 bundles to PDF, a worker's 50,000 registrations read and shown, and
# the stand-in (a large order's reads and batch registration among them), each
# beside a plain baseline measured in the same run (medians, ratio).
#
#     scripts/bench.sh           the table (a few minutes)
#     scripts/bench.sh --quick   only checks that every measurement runs
#
# TESS_BENCH_QUICK=1 does the same as --quick.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/deps.sh"

build="${TESS_BENCH_BUILD_DIR:-$top/build-bench}"
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTESS_BUILD_TESTS=OFF -DTESS_BUILD_BENCH=ON \
    ${TESS_CMAKE_ARGS:-}
cmake --build "$build" --target tess-bench -j "$(nproc)"
exec "$build/bench/tess-bench" "$@"
