#!/usr/bin/env bash
# Builds the benchmarks in release mode and runs them: vkbcore against named peers, each
# comparison a pair of runs, ours and the peer's back to back on the same cores, repeated
# (bench/pairs.h). Prints the machine and its load, the table (our figure, the peer's, the
# median of the pairs' ratios, their spread, the placements of the one-to-one pairs, the
# target), the ratios by placement, every pair's ratio, the curve of calls as producers grow
# (and its plot, build/bench/calls_n_to_1.svg), the memory and idle figures, and one line per
# comparison
#   ratio <measure-name>_vs_<peer> <value>
# where the value is our speed over the peer's: above 1 means vkbcore is faster (or, for
# memory, smaller).
#
#   scripts/bench.sh [repetitions]     default 7: about 6 minutes once built
#   scripts/bench.sh --build-only      build the benchmarks (release) and stop
#   scripts/bench.sh --win32 [reps]    the Windows lane: the library's calls over the
#                                      platform's own, under Wine (bench/win32)
#   VKB_BENCH_CPUS=producer,consumer   cores of the one-to-one measures ("none": unpinned)
#   VKB_BENCH_FILTER=regex             run only the pairs whose runs' names match
#   VKB_BENCH_MIN_TIME=seconds         each run's time (default 0.1)
set -euo pipefail
cd "$(dirname "$0")/.."

mode=all
case "${1:-}" in
--build-only) mode=build; shift ;;
--win32) mode=win32; shift ;;
esac
repetitions=${1:-7}
jobs=${VKB_JOBS:-$(nproc)}
report=bench/report.py

machine() {
    local cpu_model load
    cpu_model=$(grep -m1 '^model name' /proc/cpuinfo | sed 's/^[^:]*: *//')
    load=$(cut -d' ' -f1-3 /proc/loadavg)
    echo "machine: $(nproc) cores, ${cpu_model:-unknown CPU}, load average $load"
}

if [[ $mode == win32 ]]; then
    # The optimised Windows build (preset win32-release, which the Windows lane tests) with its
    # benchmark program (bench/win32), run in that build's Wine prefix; each run of a pair
    # takes VKB_BENCH_MIN_TIME (default 0.3 s). The report is made by python3, which --bench
    # installs.
    scripts/install-deps.sh --win32 --bench
    build=build/win32-release
    cmake --preset win32-release >/dev/null
    cmake --build --preset win32-release --target vkbbench_win32 -j "$jobs" \
        >"$build/bench-build.log" 2>&1 || { cat "$build/bench-build.log"; exit 1; }
    prefix=$PWD/build/win32/wine
    trap 'WINEPREFIX="$prefix" timeout 30 wineserver -k >/dev/null 2>&1 || true' EXIT
    eval "$(scripts/wine-prefix.sh "$prefix")"
    milliseconds=$(python3 -c "print(round(1000 * float('${VKB_BENCH_MIN_TIME:-0.3}')))")
    started=$(date +%s)
    load_before=$(cut -d' ' -f1-3 /proc/loadavg)
    echo "running the Windows pairs, $repetitions repetitions (log in $build/bench.log)" >&2
    timeout 1800 wine "$build/bin/vkbbench_win32.exe" "$repetitions" "$milliseconds" \
        >"$build/pairs.jsonl" 2>"$build/bench.log" || { cat "$build/bench.log"; exit 1; }
    echo "load average at the start: $load_before"
    machine
    echo "under $(wine --version); the pair's threads pinned to cores:" \
         "${VKB_BENCH_CPUS:-2,3 (default)}; the run took $(($(date +%s) - started)) s"
    echo
    python3 "$report" win32 "$build/pairs.jsonl"
    exit
fi

scripts/install-deps.sh --bench
build=build/bench
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DVKB_WERROR=ON -DVKB_BENCH=ON \
      -DVKB_TESTS=OFF >/dev/null
cmake --build "$build" -j "$jobs" >"$build/build.log" 2>&1 || { cat "$build/build.log"; exit 1; }
[[ $mode == build ]] && exit 0

started=$(date +%s)
"$build/bin/vkbbench" --benchmark_list_tests=true >"$build/benchmarks.txt"
python3 "$report" plan "$build/benchmarks.txt" "${VKB_BENCH_FILTER:-.}" >"$build/plan.txt"
echo "running $(wc -l <"$build/plan.txt") pairs, $repetitions repetitions (log in" \
     "$build/bench.log)" >&2
load_before=$(cut -d' ' -f1-3 /proc/loadavg)
"$build/bin/vkbbench" --pairs "$build/plan.txt" --out "$build/pairs.jsonl" \
    --repetitions "$repetitions" --benchmark_min_time="${VKB_BENCH_MIN_TIME:-0.1}" \
    >"$build/bench.log" 2>&1 || { cat "$build/bench.log"; exit 1; }
echo "running the memory and idle measures" >&2
"$build/bin/vkbmemory" >"$build/memory.txt"
"$build/bin/vkbidle" >"$build/idle.txt"

echo "load average at the start: $load_before"
machine
echo "one-to-one measures pinned to cores: ${VKB_BENCH_CPUS:-2,3 (default)}; the run took" \
     "$(($(date +%s) - started)) s"
echo
python3 "$report" table "$build/pairs.jsonl" --memory "$build/memory.txt" \
    --idle "$build/idle.txt" --plot "$PWD/$build/calls_n_to_1.svg"
