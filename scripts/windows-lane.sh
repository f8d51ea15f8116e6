#!/usr/bin/env bash
# A Windows lane: cross-builds vkbcore.dll and the test programs for one architecture twice,
# with MinGW-w64's GCC (preset <arch>, Debug) and with clang and lld over MinGW-w64 (preset
# <arch>-release, optimised, with .pdb files), and runs the test suite of each under Wine, in
# a headless prefix of that architecture that both builds share (build/<arch>/wine); then packs
# the release build's zip and checks it (scripts/install-check-win32.sh). Tests that need what
# Wine does not provide carry the label wine-lacks and are left out here (tests/CMakeLists.txt
# says why); the stand-in's own tests are not built for Windows at all.
#   scripts/windows-lane.sh win32     32-bit Windows (i686), the reference build
#   scripts/windows-lane.sh win64     64-bit Windows (x86-64), under Wine's 64-bit half
# scripts/test-win32.sh and scripts/test-win64.sh run it.
set -euo pipefail
cd "$(dirname "$0")/.."
arch=${1:?usage: windows-lane.sh win32|win64}
case "$arch" in
win32 | win64) ;;
*)
    echo "windows-lane.sh: unknown architecture $arch" >&2
    exit 2
    ;;
esac
scripts/install-deps.sh "--$arch"

started=$(date +%s)
jobs=${VKB_JOBS:-$(nproc)}
# The builds' prefix (both presets' VKB_WINE_PREFIX): its wineserver is started by the first
# program run under Wine, the build's test discovery included, and stays up (-p) until the end
# of this script, which ends it, and only it, whatever happens.
prefix=$PWD/build/$arch/wine
trap 'WINEPREFIX="$prefix" timeout 30 wineserver -k >/dev/null 2>&1 || true' EXIT
for preset in "$arch" "$arch-release"; do
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" -j "$jobs"
done

# On a heavily loaded machine a test program has twice been seen to finish its test and then
# not exit under Wine (cause not found; never reproduced alone). Such a hang gets one more
# run, and only a hang: a test that fails still fails the lane. No test here needs more than
# a few seconds, so a minute is the bound.
for preset in "$arch" "$arch-release"; do
    echo "== $preset under Wine"
    ctest --preset "$preset" -j "$jobs" -LE wine-lacks --timeout 60 \
        --repeat after-timeout:2
done
echo "== the zip of $arch-release"
scripts/install-check-win32.sh "build/$arch-release"
echo "Windows lane ($arch): $(($(date +%s) - started)) s"
