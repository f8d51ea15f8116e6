#!/usr/bin/env bash
# The install and the Debian package as a user and an administrator meet them. Installs a
# release build into a temporary prefix and checks the layout, the one version, the
# pkg-config file, the manual pages, the two consumer projects of tests/install (CMake
# package, C++; pkg-config, C) and the installed example built by its own build line and run
# under valgrind by its own check, and that nothing is written beside the library; checks
# that the README shows the consumers' very snippets; then builds the Debian package and, in
# a scratch root with dpkg's own --root, installs it (its computed dependencies met by this
# system's packages), lists, verifies and uses it (vkbctl, man, pkg-config, find_package),
# removes it (the administrator's files stay) and purges it (they go, and nothing of it is
# left). None of it needs root; as root, nothing outside the scratch directory is touched
# either.
#   scripts/install-check.sh       (scripts/test.sh runs it)
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
source=$PWD
build=$source/build/install
scratch=$(mktemp -d "${TMPDIR:-/tmp}/vkbinstall.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
prefix=$scratch/prefix
jobs=${VKB_JOBS:-$(nproc)}
version=$(sed -n 's/^project(vkbcore VERSION \([0-9.]*\) .*/\1/p' CMakeLists.txt)

source "$source/scripts/checks.sh"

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
        "$libdir/vkbcore/auvdc.dat" "$libdir/vkbcore/registry.reg"
        share/man/man1/vkbctl.1 share/man/man5/vkbcore-profile.5
        share/man/man5/vkbcore-registry.5 share/doc/vkbcore/examples/port_monitor.c
        share/doc/vkbcore/examples/port_monitor.expected share/doc/vkbcore/examples/valgrind.supp
        share/doc/vkbcore/examples/valgrind_check.sh
        "$libdir/cmake/vkbcore/vkbcoreConfig.cmake"
        "$libdir/cmake/vkbcore/vkbcoreConfigVersion.cmake"
        "$libdir/cmake/vkbcore/vkbcoreTargets.cmake" "$libdir/pkgconfig/vkbcore.pc")
for file in "${layout[@]}"; do
    check "installed $file" test -e "$prefix/$file" -o -L "$prefix/$file"
done
check "the library directory is the multiarch one" \
    test "$libdir" = "lib/$(gcc -print-multiarch)"
check "the administrator's directory etc/vkbcore is made, empty" \
    bash -c "[[ -d '$prefix/etc/vkbcore' && -z \$(ls -A '$prefix/etc/vkbcore') ]]"
for name in auvdc.dat registry.reg; do
    check "$name beside the library is a relative link into etc/vkbcore" \
        test "$(readlink "$home/$name")" = "../../../etc/vkbcore/$name"
done
home_at_install=$(ls -A "$home")
for library in vkbcore vkbplatform vkbxprt; do
    check "lib$library has the SONAME lib$library.so.0" \
        bash -c "readelf -d '$home/lib$library.so.0' | grep -q 'SONAME.*\[lib$library.so.0\]'"
done

echo "== one version: $version"
export PKG_CONFIG_PATH=$prefix/$libdir/pkgconfig
check "pkg-config says $version" test "$(pkg-config --modversion vkbcore)" = "$version"
check "the CMake package says $version" \
    grep -q "set(PACKAGE_VERSION \"$version\")" "$prefix/$libdir/cmake/vkbcore/vkbcoreConfigVersion.cmake"
check "the library files are $version" test -e "$home/libvkbcore.so.$version"
check "vkbctl --version says $version" test "$("$prefix/bin/vkbctl" --version)" = "vkbctl $version"
check "vkbctl version runs on the installed library, $version" \
    bash -c "'$prefix/bin/vkbctl' version | grep -qxF 'library $version $(realpath "$home")/libvkbcore.so.0'"

echo "== pkg-config and manual pages"
check "pkg-config names the prefix's paths whole and normalised" \
    test "$(pkg-config --cflags --libs vkbcore)" \
    = "-I$prefix/include -L$home -Wl,-rpath,$home -lvkbcore -lvkbplatform "
# A page reads when groff formats it without a warning and man finds it by its name.
page_reads() {  # manual directory, section, name, a text it must hold
    local text
    text=$(MANWIDTH=100 man -M "$1" "$2" "$3" 2>/dev/null) &&
        [[ -z $(groff -man -Tutf8 -ww -z "$1/man$2/$3.$2" 2>&1) ]] &&
        grep -qF -- "$4" <<<"$text"
}
check "man vkbctl reads" page_reads "$prefix/share/man" 1 vkbctl "vkbctl profile get"
check "man 5 vkbcore-profile reads, naming the installed home" \
    page_reads "$prefix/share/man" 5 vkbcore-profile "$home/auvdc.dat"
check "man 5 vkbcore-registry reads" page_reads "$prefix/share/man" 5 vkbcore-registry REGEDIT4
check "the installed headers send readers to the format pages" \
    grep -q "vkbcore-profile(5)" "$prefix/include/vkbcore/vkbcore.h"

echo "== consumers"
# vkbctl, unlike the library, makes no file through a link that leads to none.
refuses_dangling_link() {
    local said
    said=$("$prefix/bin/vkbctl" profile set "$home/auvdc.dat" Printer Name x 2>&1) && return 1
    grep -qF "is a symbolic link to no file" <<<"$said" && [[ ! -e $prefix/etc/vkbcore/auvdc.dat ]]
}
check "vkbctl refuses to make the default profile through its link" refuses_dangling_link
mkdir -p "$scratch/run"
cmake -S tests/install/consumer-cmake -B "$scratch/consumer-cmake" -DCMAKE_PREFIX_PATH="$prefix" \
    >/dev/null
cmake --build "$scratch/consumer-cmake" >/dev/null
check "the find_package consumer runs" \
    timeout 60 "$scratch/consumer-cmake/consumer" "$scratch/run/cmake.ini"
cp -r tests/install/consumer-pkgconfig "$scratch/consumer-pkgconfig"
(cd "$scratch/consumer-pkgconfig" && bash build.sh)
check "the pkg-config consumer (C) runs, writing the default profile" \
    timeout 60 "$scratch/consumer-pkgconfig/consumer" "$scratch/run/pkgconfig.ini"
check "the default profile was written in etc/vkbcore, through the link" \
    grep -qx "Written=yes" "$prefix/etc/vkbcore/auvdc.dat"
check "nothing was written beside the library" test "$(ls -A "$home")" = "$home_at_install"
check "an older or newer major version is refused" bash -c "
    printf 'cmake_minimum_required(VERSION 3.25)\nproject(p NONE)\nfind_package(vkbcore 1.0 CONFIG REQUIRED)\n' \
        > '$scratch/CMakeLists.txt' &&
    ! cmake -S '$scratch' -B '$scratch/version-probe' -DCMAKE_PREFIX_PATH='$prefix' >/dev/null 2>&1"
cp -r "$prefix/share/doc/vkbcore/examples" "$scratch/examples"
example_build=$(sed -n 's/^ \*   \(cc port_monitor\.c .*\)$/\1/p' "$scratch/examples/port_monitor.c")
check "the installed example builds by its own build line ($example_build)" \
    bash -c "cd '$scratch/examples' && [[ -n '$example_build' ]] && $example_build"
check "the installed example prints what it must" \
    bash -c "cd '$scratch/examples' && timeout 60 ./port_monitor | diff - port_monitor.expected"
check "the installed example loses nothing under valgrind, by the installed check and suppressions" \
    bash -c "cd '$scratch/examples' &&
             timeout 300 ./valgrind_check.sh ./port_monitor port_monitor.expected valgrind.supp >/dev/null"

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
unset PKG_CONFIG_PATH

echo "== Debian package"
(cd "$build" && cpack -G DEB -B "$scratch/package" >/dev/null)
deb=$(ls "$scratch"/package/vkbcore_*.deb)
arch=$(dpkg-deb -f "$deb" Architecture)
dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./|/|' >"$scratch/contents"
for file in "${layout[@]}"; do
    check "package holds /usr/$file" grep -qx "/usr/$file" "$scratch/contents"
done
check "package holds /etc/vkbcore/ and nothing else outside /usr" \
    test "$(grep -v '^/usr/' "$scratch/contents" | tr '\n' ' ')" = "/etc/ /etc/vkbcore/ "
check "package's library directory is /usr/lib/$(gcc -print-multiarch)/vkbcore" \
    grep -qx "/usr/lib/$(gcc -print-multiarch)/vkbcore/libvkbcore.so.0" "$scratch/contents"
check "package version is $version" test "$(dpkg-deb -f "$deb" Version)" = "$version"
check "package dependencies computed" bash -c "dpkg-deb -f '$deb' Depends | grep -q libc6"
check "package's one maintainer script is postrm (no triggers)" \
    test "$(dpkg-deb --ctrl-tarfile "$deb" | tar t | sort | tr '\n' ' ')" \
    = "./control ./md5sums ./postrm "

# A scratch root of dpkg's own: its database holds the packages the package depends on, as
# this system has them, so that dpkg checks the computed dependencies against them. Scripts
# run without chroot (the package's postrm works under DPKG_ROOT), paths that this system's
# dpkg configuration may leave out (manual pages, in slim images) are kept, and dpkg logs
# into the scratch directory.
root=$scratch/root
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates" "$root/var/lib/dpkg/triggers"
: >"$root/var/lib/dpkg/status"
for package in $(dpkg-deb -f "$deb" Depends | tr ',' '\n' | sed 's/(.*//; s/ //g'); do
    { dpkg-query -s "$package:$arch" && echo; } >>"$root/var/lib/dpkg/status"
    : >"$root/var/lib/dpkg/info/$package:$arch.list"
done
dpkg_root=(dpkg "--root=$root" "--log=$scratch/dpkg.log" --force-script-chrootless
           "--path-include=*")
[[ $(id -u) -eq 0 ]] || dpkg_root+=(--force-not-root)
in_root() { "${dpkg_root[@]}" "$@"; }
status_is() { [[ $(in_root -s vkbcore 2>/dev/null | sed -n 's/^Status: //p') == "$1" ]]; }
# What dpkg -L lists is what the package holds (its directories without their final '/'),
# and each of it is in the root.
lists_the_package() {
    in_root -L vkbcore | grep -vx '/\.' | sort >"$scratch/listed"
    sed 's|\(.\)/$|\1|' "$scratch/contents" | grep -vx / | sort | diff - "$scratch/listed" &&
        while read -r path; do [[ -e $root$path || -L $root$path ]] || return 1; done \
            <"$scratch/listed"
}
removed_keeping_the_administrators_files() {
    in_root -r vkbcore >/dev/null && [[ ! -e $root/usr/bin/vkbctl ]] &&
        [[ -e $root/etc/vkbcore/auvdc.dat && -e $root/etc/vkbcore/auvdc.dat.lock ]] &&
        status_is "deinstall ok config-files"
}
purged_leaving_nothing() {
    in_root -P vkbcore >/dev/null &&
        [[ -z $(find "$root" -mindepth 1 -not -path "$root/var" -not -path "$root/var/*") ]] &&
        ! in_root -s vkbcore >/dev/null 2>&1
}
installs() { in_root -i "$deb" >/dev/null; }
check "dpkg -i installs it, its dependencies met" installs
check "dpkg -s: install ok installed" status_is "install ok installed"
check "dpkg -L lists every file of the package, each there" lists_the_package
check "dpkg --verify finds every file as packaged" in_root --verify vkbcore
check "vkbctl runs from the installed package" bash -c "
    '$root/usr/bin/vkbctl' version |
        grep -qxF 'library $version $root/usr/$libdir/vkbcore/libvkbcore.so.0'"
check "man vkbctl, from the package" page_reads "$root/usr/share/man" 1 vkbctl "vkbctl profile get"
check "man 5 vkbcore-profile, from the package, naming /usr/$libdir/vkbcore" \
    page_reads "$root/usr/share/man" 5 vkbcore-profile "/usr/$libdir/vkbcore/auvdc.dat"
check "man 5 vkbcore-registry, from the package" \
    page_reads "$root/usr/share/man" 5 vkbcore-registry "/etc/vkbcore/registry.reg"
check "pkg-config of the package: /usr/$libdir/vkbcore, written out whole" test \
    "$(PKG_CONFIG_LIBDIR=$root/usr/$libdir/pkgconfig pkg-config --cflags --libs vkbcore)" \
    = "-L/usr/$libdir/vkbcore -Wl,-rpath,/usr/$libdir/vkbcore -lvkbcore -lvkbplatform "
check "pkg-config of the package: includedir /usr/include, version $version" bash -c "
    [[ \$(PKG_CONFIG_LIBDIR='$root/usr/$libdir/pkgconfig' pkg-config --variable=includedir vkbcore) == /usr/include &&
       \$(PKG_CONFIG_LIBDIR='$root/usr/$libdir/pkgconfig' pkg-config --modversion vkbcore) == '$version' ]]"
check "the links beside the library lead to /etc/vkbcore" bash -c "
    [[ \$(readlink '$root/usr/$libdir/vkbcore/auvdc.dat') == /etc/vkbcore/auvdc.dat &&
       \$(readlink '$root/usr/$libdir/vkbcore/registry.reg') == /etc/vkbcore/registry.reg ]]"
cmake -S tests/install/consumer-cmake -B "$scratch/consumer-deb" -DCMAKE_PREFIX_PATH="$root/usr" \
    >/dev/null
cmake --build "$scratch/consumer-deb" >/dev/null
check "the find_package consumer builds against the package and runs" \
    timeout 60 "$scratch/consumer-deb/consumer" "$scratch/run/deb.ini"
# The administrator's files, as a write by root would leave them.
printf '[Printer]\nName=x\n' >"$root/etc/vkbcore/auvdc.dat"
: >"$root/etc/vkbcore/auvdc.dat.lock"
check "dpkg -r removes it and keeps the administrator's files" \
    removed_keeping_the_administrators_files
check "dpkg -P purges them too, and nothing of the package is left" purged_leaving_nothing

checks_summary install-check
