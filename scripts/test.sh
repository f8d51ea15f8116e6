#!/usr/bin/env bash
# Builds vkbcore and runs the whole test suite: warnings as errors, then again under the
# address and undefined-behaviour sanitizers and under the thread sanitizer.
#   scripts/test.sh            all three builds
#   scripts/test.sh debug      one preset (debug, asan, tsan, clang, release)
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

presets=("$@")
[[ ${#presets[@]} -eq 0 ]] && presets=(debug asan tsan)
jobs=$(nproc)

for preset in "${presets[@]}"; do
    echo "== $preset"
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
