#!/usr/bin/env bash
# Installs the Debian packages that building and testing vkbcore need, if any is missing.
# Run as root (or with sudo available); otherwise it prints the apt-get line to run.
set -euo pipefail

# libcli11-dev for vkbctl; dpkg-dev (dpkg-shlibdeps), file, pkgconf and man-db (man, and
# groff to read the pages) for the install and package checks; valgrind for the example's
# check; libclang-rt-14-dev holds libFuzzer and clang's sanitizer runtimes (scripts/fuzz.sh).
packages=(cmake make g++ clang clang-format valgrind libgtest-dev libgmock-dev libcli11-dev
          dpkg-dev file pkgconf man-db libclang-rt-14-dev)
# --bench: the benchmarks' peers, python3, which makes bench.sh's table, and gnuplot (without
# X), which draws its curve; --win32: the 32-bit Windows lane (the MinGW-w64 cross compilers,
# GoogleTest's sources to cross-build, Wine with its 32-bit half, which needs the i386
# architecture, and LLVM's linker and tools: lld-link and llvm-dlltool for vkbcore.lib and the
# MSVC-built client, llvm-nm and llvm-objdump for the checks of its imports); --win64: the
# 64-bit Windows lane (the x86-64 MinGW-w64 cross compilers, -posix as the 32-bit lane's, and
# Wine's 64-bit half, with what both lanes share).
win32=false
windows_shared=(googletest wine lld llvm)
for option in "$@"; do
    case "$option" in
    --bench)
        packages+=(libbenchmark-dev libasio-dev libsimpleini-dev libinih-dev qt6-base-dev
                   libconcurrentqueue-dev python3 gnuplot-nox)
        ;;
    --win32)
        win32=true
        packages+=(g++-mingw-w64-i686 gcc-mingw-w64-i686 binutils-mingw-w64-i686 wine32:i386
                   "${windows_shared[@]}")
        ;;
    --win64)
        packages+=(g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix
                   binutils-mingw-w64-x86-64 wine64 "${windows_shared[@]}")
        ;;
    *)
        echo "install-deps.sh: unknown option $option" >&2
        exit 2
        ;;
    esac
done

missing=()
for package in "${packages[@]}"; do
    dpkg -s "$package" >/dev/null 2>&1 || missing+=("$package")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

if [[ $(id -u) -eq 0 ]]; then
    apt_get=(apt-get)
elif command -v sudo >/dev/null 2>&1; then
    apt_get=(sudo apt-get)
else
    echo "missing packages; run as root: apt-get install -y ${missing[*]}" >&2
    exit 1
fi
export DEBIAN_FRONTEND=noninteractive
if $win32 && ! dpkg --print-foreign-architectures | grep -qx i386; then
    if [[ $(id -u) -eq 0 ]]; then dpkg --add-architecture i386; else sudo dpkg --add-architecture i386; fi
fi
"${apt_get[@]}" update -q
"${apt_get[@]}" install -y -q "${missing[@]}"
