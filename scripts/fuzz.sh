#!/usr/bin/env bash
# Builds the fuzz targets (the fuzz preset: clang, libFuzzer, the address and undefined-
# behaviour sanitizers) and runs each one: first once over its committed seeds and fault
# reproducers (fuzz/corpus/<target>), then for a bounded time from them, and prints each
# target's executions and executions per second.
#   scripts/fuzz.sh                      every target for 300 s
#   scripts/fuzz.sh --ci                 every target for 25 s (what .ci/run does)
#   scripts/fuzz.sh 600 profile_read     the named targets for 600 s each
# An input that breaks a promise is kept in build/fuzz/findings/<target>/ and fails the run;
# new inputs found on the way go to build/fuzz/corpus/<target>/, never into the committed
# seeds.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

seconds=300
if [[ "${1:-}" == "--ci" ]]; then
    seconds=25
    shift
elif [[ "${1:-}" =~ ^[0-9]+$ ]]; then
    seconds=$1
    shift
fi
targets=("$@")

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "${VKB_JOBS:-$(nproc)}"

# The targets are the ones fuzz/CMakeLists.txt lists; the configuration writes them out.
build=$PWD/build/fuzz
mapfile -t known <"$build/fuzz-targets"
if [[ ${#targets[@]} -eq 0 ]]; then
    targets=("${known[@]}")
fi
for target in "${targets[@]}"; do
    if [[ " ${known[*]} " != *" $target "* ]]; then
        echo "fuzz.sh: no fuzz target $target (there are: ${known[*]})" >&2
        exit 2
    fi
done
failed=()
summary=()
for target in "${targets[@]}"; do
    program=$build/bin/vkbfuzz_$target
    seeds=$PWD/fuzz/corpus/$target
    work=$build/corpus/$target
    findings=$build/findings/$target
    mkdir -p "$work" "$findings"
    log=$build/$target.log
    echo "== $target: seeds, then ${seconds} s"
    if ! "$program" -runs=0 -artifact_prefix="$findings/" "$seeds" >"$log.seeds" 2>&1; then
        tail -n 40 "$log.seeds"
        failed+=("$target (seeds)")
        continue
    fi
    if ! "$program" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=4096 \
        -print_final_stats=1 -artifact_prefix="$findings/" "$work" "$seeds" >"$log" 2>&1; then
        tail -n 60 "$log"
        failed+=("$target")
    fi
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
    rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -n 1)
    summary+=("$(printf '%-16s %6s s %12s executions %9s per second' "$target" "$seconds" \
        "${runs:-?}" "${rate:-?}")")
done

echo "== fuzzing"
printf '%s\n' "${summary[@]}"
if [[ ${#failed[@]} -gt 0 ]]; then
    echo "failed: ${failed[*]} (inputs in $build/findings/)" >&2
    exit 1
fi
