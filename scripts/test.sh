#!/usr/bin/env bash
# Checks the tree's formatting (scripts/check-format.sh), then builds vkbcore and runs the
# whole test suite, warnings as errors: with g++ unoptimised and optimised (debug, release:
# the example's valgrind check meets the stacks of both), under the address and
# undefined-behaviour sanitizers, under the thread sanitizer, and with clang, then the
# install check and the Windows lanes, 32-bit and then 64-bit (the DLL of each architecture
# cross-built in Debug with GCC and optimised with clang, the tests of both run under Wine, the
# zip checked: scripts/test-win32.sh, scripts/test-win64.sh).
#   scripts/test.sh            all of them
#   scripts/test.sh debug      one preset (debug, asan, tsan, clang, release), or one
#                              Windows lane (win32, win64)
#   scripts/test.sh install    the install, the consumers and the Debian package only
#                              (scripts/install-check.sh; part of the full run)
# VKB_JOBS sets the number of parallel build and test jobs (default: every core), here and in
# the other scripts, for a machine shared with other builds.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/check-format.sh

presets=("$@")
[[ ${#presets[@]} -eq 0 ]] && presets=(debug release asan tsan clang install win32 win64)
jobs=${VKB_JOBS:-$(nproc)}

for preset in "${presets[@]}"; do
    echo "== $preset"
    if [[ "$preset" == install ]]; then
        scripts/install-check.sh
        continue
    fi
    if [[ "$preset" == win32 || "$preset" == win64 ]]; then
        scripts/windows-lane.sh "$preset"
        continue
    fi
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" -j "$jobs"
    if [[ "$preset" == tsan ]]; then
        # The thread sanitizer's runtime needs the address-space layout that randomisation
        # of mmap bases breaks on recent kernels; run its tests without it.
        setarch "$(uname -m)" -R ctest --preset "$preset" -j "$jobs"
    else
        ctest --preset "$preset" -j "$jobs"
    fi
done
