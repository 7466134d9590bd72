#!/usr/bin/env bash
# Runs the end-to-end and fault sweep tests N times (default 20) in parallel
# under load: N rounds of ctest with -j twice the cores, every test in every
# round whatever failed before, then how often each test passed and failed.
# Builds first; extra arguments go to ctest.
#   scripts/stress.sh [N] [ctest options...]
# TESS_STRESS_JOBS sets ctest's -j and TESS_BUILD_JOBS the build's (both
# default to the machine's share above); TESS_STRESS_LOG keeps every round's
# output (default: a temporary folder, removed when all passed).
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
cmake --build "$build" -j "${TESS_BUILD_JOBS:-$(nproc)}"
cd "$build"
jobs=${TESS_STRESS_JOBS:-$((2 * $(nproc)))}
logs="${TESS_STRESS_LOG:-$(mktemp -d)}"
mkdir -p "$logs"
start=$(date +%s)
status=0
for ((round = 1; round <= repeat; ++round)); do
    # The sweeps ask for two processors each; everything shares the cores.
    QT_QPA_PLATFORM=offscreen ctest -R '^tst_(e2e_|faultsweep)' -j "$jobs" --output-on-failure "$@" \
        >"$logs/round-$round.log" 2>&1 || status=1
    echo "stress: round $round of $repeat: $(grep -E '^[0-9]+% tests passed' "$logs/round-$round.log" || echo 'no summary')"
done
# "  n/m Test #k: tst_x ....   Passed   1.23 sec" in every round's log.
echo "stress: passed/failed per test over ${repeat} rounds"
cat "$logs"/round-*.log | sed -nE 's/^ *[0-9]+\/[0-9]+ Test +#[0-9]+: ([^ ]+) \.+ *(\*\*\*)?([A-Za-z]+).*/\1 \3/p' |
    awk '{ if ($2 == "Passed") pass[$1]++; else fail[$1]++; seen[$1] = 1 }
         END { for (t in seen) printf "  %-40s %3d passed %3d failed\n", t, pass[t], fail[t] }' | sort
echo "stress: ${repeat} rounds at -j ${jobs} in $(($(date +%s) - start)) s, exit ${status}"
if [[ $status -eq 0 && -z "${TESS_STRESS_LOG:-}" ]]; then
    rm -rf "$logs"
else
    echo "stress: logs in $logs"
fi
exit "$status"
