#!/usr/bin/env bash
# The install and the Debian package as a user meets them: installs a release build into a
# temporary prefix, checks the layout, builds the two consumer projects of tests/install
# against it (CMake package, C++; pkg-config, C) and runs them, checks that the README shows
# those very snippets, then builds the Debian package, lists it, unpacks it into a scratch
# root and runs vkbctl from there.
#   scripts/install-check.sh       (scripts/test.sh runs it)
set -euo pipefail
cd "$(dirname "$0")/.."
source=$PWD
build=$source/build/install
scratch=$(mktemp -d "${TMPDIR:-/tmp}/vkbinstall.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
prefix=$scratch/prefix
jobs=${VKB_JOBS:-$(nproc)}

fail() {
    echo "install-check: $*" >&2
    exit 1
}
check() {  # description, command...
    local what=$1
    shift
    if "$@"; then
        echo "ok: $what"
        passed=$((passed + 1))
    else
        echo "FAILED: $what" >&2
        failed=$((failed + 1))
    fi
}
passed=0
failed=0

echo "== install"
# Warnings are the other lanes' business; this one builds what a packager builds.
cmake -S "$source" -B "$build" -DCMAKE_BUILD_TYPE=Release -DVKB_WERROR=OFF -DVKB_TESTS=OFF \
    >/dev/null
cmake --build "$build" -j "$jobs" >/dev/null
cmake --install "$build" --prefix "$prefix" >/dev/null

libdir=$(cmake -LA -N "$build" | sed -n 's/^CMAKE_INSTALL_LIBDIR:PATH=//p')
home=$prefix/$libdir/vkbcore
layout=(include/vkbcore/vkbcore.h include/vkbcore/vkbplatform.h include/vkbcore/vkbscramble.h
        "$libdir/vkbcore/libvkbcore.so.0" "$libdir/vkbcore/libvkbplatform.so.0"
        "$libdir/vkbcore/libvkbxprt.so.0" "$libdir/vkbcore/libvkbxprt.so" bin/vkbctl
        share/man/man1/vkbctl.1 "$libdir/cmake/vkbcore/vkbcoreConfig.cmake"
        "$libdir/cmake/vkbcore/vkbcoreConfigVersion.cmake"
        "$libdir/cmake/vkbcore/vkbcoreTargets.cmake" "$libdir/pkgconfig/vkbcore.pc")
for file in "${layout[@]}"; do
    check "installed $file" test -e "$prefix/$file"
done
for library in vkbcore vkbplatform vkbxprt; do
    check "lib$library has the SONAME lib$library.so.0" \
        bash -c "readelf -d '$home/lib$library.so.0' | grep -q 'SONAME.*\[lib$library.so.0\]'"
done
check "the installed vkbctl runs on the installed library" \
    bash -c "'$prefix/bin/vkbctl' version | grep -qxF 'library 0.1.0 $(realpath "$home")/libvkbcore.so.0'"
check "the installed manual page reads" \
    bash -c "man -l '$prefix/share/man/man1/vkbctl.1' 2>/dev/null | grep -q 'vkbctl profile get' ||
             ! command -v man >/dev/null"

echo "== consumers"
mkdir -p "$scratch/run"
cmake -S tests/install/consumer-cmake -B "$scratch/consumer-cmake" -DCMAKE_PREFIX_PATH="$prefix" \
    >/dev/null
cmake --build "$scratch/consumer-cmake" >/dev/null
check "the find_package consumer runs" \
    timeout 60 "$scratch/consumer-cmake/consumer" "$scratch/run/cmake.ini"
cp -r tests/install/consumer-pkgconfig "$scratch/consumer-pkgconfig"
(cd "$scratch/consumer-pkgconfig" && PKG_CONFIG_PATH=$prefix/$libdir/pkgconfig bash build.sh)
check "the pkg-config consumer (C) runs" \
    timeout 60 "$scratch/consumer-pkgconfig/consumer" "$scratch/run/pkgconfig.ini"
check "an older or newer major version is refused" bash -c "
    printf 'cmake_minimum_required(VERSION 3.25)\nproject(p NONE)\nfind_package(vkbcore 1.0 CONFIG REQUIRED)\n' \
        > '$scratch/CMakeLists.txt' &&
    ! cmake -S '$scratch' -B '$scratch/version-probe' -DCMAKE_PREFIX_PATH='$prefix' >/dev/null 2>&1"

# The README's snippets are the files built above: each block that follows a marker
# <!-- ci: PATH --> must be PATH's content.
readme_block() {
    awk -v marker="<!-- ci: $1 -->" '
        $0 == marker { found = 1; next }
        found && /^```/ { if (inside) exit; inside = 1; next }
        inside { print }' README.md
}
for file in tests/install/consumer-cmake/CMakeLists.txt tests/install/consumer-pkgconfig/build.sh; do
    check "README shows $file" diff <(readme_block "$file") "$file"
done

echo "== Debian package"
(cd "$build" && cpack -G DEB -B "$scratch/package" >/dev/null)
deb=$(ls "$scratch"/package/vkbcore_*.deb)
dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./|/|' >"$scratch/contents"
for file in "${layout[@]}"; do
    check "package holds /usr/$file" grep -qx "/usr/$file" "$scratch/contents"
done
check "package dependencies computed" bash -c "dpkg-deb -f '$deb' Depends | grep -q libc6"
dpkg -x "$deb" "$scratch/root"
check "vkbctl runs from the unpacked package" bash -c "
    '$scratch/root/usr/bin/vkbctl' version |
        grep -qxF 'library 0.1.0 $scratch/root/usr/$libdir/vkbcore/libvkbcore.so.0'"

echo "install-check: $passed passed, $failed failed"
[[ $failed -eq 0 ]]
