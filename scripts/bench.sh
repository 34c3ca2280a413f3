#!/usr/bin/env bash
# Builds the benchmarks (-DKV_BENCH=ON, release, in build-bench/) and runs each one, printing
# one summary line per benchmark (its last line); the whole output of each goes to
# build-bench/bench-logs/.
# The display benchmark runs twice: on Qt's offscreen platform and under Xvfb (when there is
# one). Benchmarks measure; they never fail on a missed goal, only when one cannot run.
#
#   scripts/bench.sh            # everything
#   scripts/bench.sh flood      # only the benchmarks whose names contain "flood"
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/bootstrap.sh >/dev/null

echo "== building the benchmarks in build-bench/"
buildlog=$(mktemp)
if ! { cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DKV_BENCH=ON -DKV_BUILD_TESTS=OFF &&
       cmake --build build-bench -j"$(nproc)" --target min_responder recording_bench display_bench \
           turnaround_bench flood_bench memory_bench; } >"$buildlog" 2>&1; then
    cat "$buildlog" >&2
    echo "bench: the build failed" >&2
    exit 1
fi
rm -f "$buildlog"

logs=build-bench/bench-logs
mkdir -p "$logs"
only=${1:-}
status=0
echo "== $(getconf _NPROCESSORS_ONLN) cores, load average $(cut -d' ' -f1-3 /proc/loadavg) at the start"

# run NAME COMMAND...: the last line the command prints, its whole output in the logs.
run() {
    local name=$1
    shift
    [ -n "$only" ] && [[ "$name" != *"$only"* ]] && return 0
    local rc=0
    "$@" >"$logs/$name.log" 2>"$logs/$name.err" || rc=$?
    if [ "$rc" -ge 2 ] || [ ! -s "$logs/$name.log" ]; then
        echo "$name: did not run (exit $rc), see $logs/$name.err"
        status=1
        return 0
    fi
    tail -n 1 "$logs/$name.log"
}

bench=build-bench/bench
run recording "$bench/recording_bench"
run display-offscreen env QT_QPA_PLATFORM=offscreen "$bench/display_bench"
if command -v xvfb-run >/dev/null; then
    run display-xvfb env QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1024x768x24" "$bench/display_bench"
else
    echo "display under Xvfb: skipped, no xvfb-run on this machine"
fi
run turnaround env QT_QPA_PLATFORM=offscreen "$bench/turnaround_bench"
run flood env QT_QPA_PLATFORM=offscreen "$bench/flood_bench"
run memory env QT_QPA_PLATFORM=offscreen "$bench/memory_bench"
echo "== load average $(cut -d' ' -f1-3 /proc/loadavg) at the end"
exit "$status"
