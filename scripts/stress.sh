#!/usr/bin/env bash
# Runs the end-to-end and fault sweep tests N times (default 20) in parallel
# under load: ctest with -j twice the cores, each test repeated until it has
# passed N times or failed once. Builds first; extra arguments go to ctest.
#   scripts/stress.sh [N] [ctest options...]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
repeat=20
if [[ $# -gt 0 && $1 =~ ^[0-9]+$ ]]; then
    repeat=$1
    shift
fi

build="${TESS_BUILD_DIR:-$top/build-tests}"
# The same build as scripts/test.sh, so the two share one tree.
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    "-DCMAKE_CXX_FLAGS_RELEASE=-O2 -DNDEBUG" "-DCMAKE_C_FLAGS_RELEASE=-O2 -DNDEBUG" ${TESS_CMAKE_ARGS:-} >/dev/null
cmake --build "$build" -j "$(nproc)"
cd "$build"
jobs=$((2 * $(nproc)))
start=$(date +%s)
status=0
# RUN_SERIAL tests still run alone; everything else shares the cores.
QT_QPA_PLATFORM=offscreen ctest -R '^tst_(e2e_|faultsweep)' -j "$jobs" --repeat until-fail:"$repeat" \
    --output-on-failure "$@" || status=$?
echo "stress: ${repeat} repetitions at -j ${jobs} in $(($(date +%s) - start)) s, exit ${status}"
exit "$status"
