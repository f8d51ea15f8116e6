#!/usr/bin/env bash
# The Windows lane: cross-builds vkbcore.dll and the test programs for 32-bit Windows twice,
# with MinGW-w64's GCC (preset win32, Debug) and with clang and lld over MinGW-w64 (preset
# win32-release, optimised, with .pdb files), and runs the test suite of each under Wine, in a
# headless prefix of the build's own that both share; then packs the release build's zip and
# checks it (scripts/install-check-win32.sh). Tests that need what Wine does not
# provide carry the label wine-lacks and are left out here, as is the unload-growth measure
# (tests/CMakeLists.txt says why); the stand-in's own tests are not built for Windows at all.
#   scripts/test-win32.sh
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh --win32

started=$(date +%s)
jobs=${VKB_JOBS:-$(nproc)}
# The builds' prefix (build/win32/wine, both presets' VKB_WINE_PREFIX): its wineserver is
# started by the first program run under Wine, the build's test discovery included, and stays
# up (-p) until the end of this script, which ends it, and only it, whatever happens.
prefix=$PWD/build/win32/wine
trap 'WINEPREFIX="$prefix" timeout 30 wineserver -k >/dev/null 2>&1 || true' EXIT
for preset in win32 win32-release; do
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" -j "$jobs"
done

eval "$(scripts/wine-prefix.sh "$prefix")"
# On a heavily loaded machine a test program has twice been seen to finish its test and then
# not exit under Wine (cause not found; never reproduced alone). Such a hang gets one more
# run, and only a hang: a test that fails still fails the lane. No test here needs more than
# a few seconds, so a minute is the bound.
for preset in win32 win32-release; do
    echo "== $preset under Wine"
    ctest --preset "$preset" -j "$jobs" -LE 'wine-lacks|unload-growth' --timeout 60 \
        --repeat after-timeout:2
done
echo "== the zip of win32-release"
scripts/install-check-win32.sh build/win32-release
echo "Windows lane: $(($(date +%s) - started)) s"
