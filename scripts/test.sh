#!/usr/bin/env bash
# Builds everything and runs every test headless. Extra arguments go to ctest.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/deps.sh"

build="${TESS_BUILD_DIR:-$top/build-tests}"
# Optimised as shipped, without debug info: ~150 test programs each link the
# whole client, and with debug info the tree needs about 9 GB of disk; without
# it, under 2 GB. TESS_CMAKE_ARGS=-DCMAKE_BUILD_TYPE=RelWithDebInfo brings it back.
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    "-DCMAKE_CXX_FLAGS_RELEASE=-O2 -DNDEBUG" "-DCMAKE_C_FLAGS_RELEASE=-O2 -DNDEBUG" ${TESS_CMAKE_ARGS:-}
cmake --build "$build" -j "$(nproc)"
cd "$build"
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j "$(nproc)" "$@"
