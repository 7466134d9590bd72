#!/usr/bin/env bash
# Runs the end-to-end and fault sweep tests N times (default 20) in parallel
# under load: N rounds of ctest with -j twice the cores, every test in every
# round whatever failed before, then how often each test passed and failed.
# Builds first; extra arguments go to ctest.
#   scripts/stress.sh [N] [--load M] [ctest options...]
# --load M keeps M busy processes running beside the rounds, pinned to the
# cores the script may run on (run it under taskset to choose them):
#   taskset -c 0,1 scripts/stress.sh 10 --load 8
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
load=0
if [[ $# -gt 0 && $1 == --load ]]; then
    if [[ $# -lt 2 || ! $2 =~ ^[0-9]+$ ]]; then
        echo "stress: --load needs a number of busy processes" >&2
        exit 2
    fi
    load=$2
    shift 2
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
# The busy processes share the cores the tests may use, and end with the script.
cores=$(sed -n 's/^Cpus_allowed_list:[[:space:]]*//p' /proc/self/status)
busy=()
stop_load() {
    for pid in ${busy[@]+"${busy[@]}"}; do
        kill "$pid" 2>/dev/null || true
    done
    busy=()
}
trap stop_load EXIT
for ((i = 0; i < load; ++i)); do
    taskset -c "$cores" bash -c 'while :; do :; done' &
    busy+=($!)
done
if [[ $load -gt 0 ]]; then
    echo "stress: $load busy processes on cores $cores"
fi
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
echo "stress: ${repeat} rounds at -j ${jobs} (load ${load} on cores ${cores}) in $(($(date +%s) - start)) s, exit ${status}"
if [[ $status -eq 0 && -z "${TESS_STRESS_LOG:-}" ]]; then
    rm -rf "$logs"
else
    echo "stress: logs in $logs"
fi
exit "$status"
