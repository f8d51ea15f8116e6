#!/usr/bin/env bash
# The Windows zip as a Windows developer meets it: packs a release build (cpack -G ZIP),
# checks its listing, unpacks it, checks each shipped binary's PE header (the build's machine,
# Windows 6.0), version resource and .pdb, runs the zip's vkbctl on the zip's DLL, and
# cross-builds the CMake consumer of tests/install against the unpacked zip with
# find_package(vkbcore), then runs it under Wine with MinGW's GCC
# (cmake/mingw-<processor>.cmake); a consumer built for the other architecture must be
# refused by the package. scripts/test-win32.sh and scripts/test-win64.sh run it after the
# suites, in the build's Wine prefix (through the build's wine-run.sh).
#   scripts/install-check-win32.sh [BUILD_DIR]      (default build/win32-release; or
#                                                    build/win64-release)
set -euo pipefail
cd "$(dirname "$0")/.."
source=$PWD
build=$(realpath "${1:-build/win32-release}")
scratch=$(mktemp -d "${TMPDIR:-/tmp}/vkbzip.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
cached() { cmake -LA -N "$build" | sed -n "s/^$1:[A-Z]*=//p"; }
wine_run=$build/wine-run.sh
# The build's MinGW tools (the prefix of its dlltool, i686-w64-mingw32-dlltool).
mingw=$(basename "$(cached CMAKE_DLLTOOL)" | sed 's/-dlltool$//')

source "$source/scripts/checks.sh"

echo "== the zip"
(cd "$build" && cpack -G ZIP >/dev/null)
zip=$(ls "$build"/vkbcore-*-windows-*.zip)
cmake -E tar tvf "$zip"
(cd "$scratch" && cmake -E tar xf "$zip")
root=$(ls -d "$scratch"/vkbcore-*)
version=$(basename "$root" | sed -E 's/^vkbcore-([0-9.]+)-windows-.*/\1/')
processor=$(basename "$root" | sed -E 's/^vkbcore-[0-9.]+-windows-//')
case "$processor" in
i686) pe_format=pei-i386 coff_machine=IMAGE_FILE_MACHINE_I386 other_pointer_size=8 ;;
x86_64) pe_format=pei-x86-64 coff_machine=IMAGE_FILE_MACHINE_AMD64 other_pointer_size=4 ;;
*)
    echo "install-check-win32: a zip for an unknown processor: $zip" >&2
    exit 1
    ;;
esac
layout=(README.md bin/vkbcore.dll bin/vkbcore.pdb bin/vkbxprt.dll bin/vkbxprt.pdb
        bin/vkbctl.exe bin/vkbctl.pdb lib/vkbcore.lib lib/libvkbcore.dll.a lib/vkbcore.def
        include/vkbcore/vkbcore.h include/vkbcore/vkbplatform.h include/vkbcore/vkbscramble.h
        lib/cmake/vkbcore/vkbcoreConfig.cmake lib/cmake/vkbcore/vkbcoreConfigVersion.cmake)
for file in "${layout[@]}"; do
    check "the zip holds $file" test -s "$root/$file"
done

# The GUID that a PE file's CodeView record names, and a .pdb's own, both as 32 hex digits
# in the record's byte order (the .pdb's summary writes the first three fields as numbers).
image_guid() {
    llvm-readobj --coff-debug-directory "$1" | sed -n 's/^ *PDBGUID: (\(.*\))/\1/p' | tr -d ' '
}
pdb_guid() {
    llvm-pdbutil dump -summary "$1" | sed -n 's/^ *GUID: {\(.*\)}/\1/p' |
        awk -F- '{ r = ""; for (i = 1; i <= 3; i++) { f = $i; s = "";
                   for (j = length(f) - 1; j >= 1; j -= 2) s = s substr(f, j, 2); r = r s }
                   print r $4 $5 }'
}
is_for_the_processor() {
    "$mingw-objdump" -f "$1" | grep -qF "file format $pe_format"
}
imports_for_the_processor() {  # vkbcore.lib, libvkbcore.dll.a
    local machines formats
    machines=$(llvm-readobj --file-headers "$1" | sed -n 's/^ *Machine: \([A-Z0-9_]*\).*/\1/p' | sort -u)
    formats=$("$mingw-objdump" -f "$2" | sed -n 's/.*file format //p' | sort -u)
    [[ $machines == "$coff_machine" && $formats == "pe-${pe_format#pei-}" ]]
}
claims_vista() {
    local headers
    headers=$("$mingw-objdump" -p "$1")
    grep -qP 'MajorOSystemVersion\t6$' <<<"$headers" &&
        grep -qP 'MinorOSystemVersion\t0$' <<<"$headers" &&
        grep -qP 'MajorSubsystemVersion\t6$' <<<"$headers" &&
        grep -qP 'MinorSubsystemVersion\t0$' <<<"$headers"
}
has_version_resource() {  # binary, version, file name
    local resource
    resource=$("$mingw-windres" -i "$1" -O rc)
    grep -qF "VALUE \"FileVersion\", \"$2\"" <<<"$resource" &&
        grep -qF "VALUE \"ProductVersion\", \"$2\"" <<<"$resource" &&
        grep -qF "VALUE \"OriginalFilename\", \"$3\"" <<<"$resource" &&
        grep -qF 'VALUE "ProductName", "vkbcore"' <<<"$resource" &&
        grep -qF 'VALUE "FileDescription", "' <<<"$resource"
}
names_its_pdb() {  # binary, pdb
    llvm-readobj --coff-debug-directory "$1" | grep -qF "PDBFileName: $(basename "$2")" &&
        [[ -n $(pdb_guid "$2") && $(image_guid "$1") == "$(pdb_guid "$2")" ]]
}
carries_no_dwarf() {
    ! "$mingw-objdump" -h "$1" | grep -q '\.debug_'
}

echo "== the shipped binaries"
for binary in bin/vkbcore.dll bin/vkbxprt.dll bin/vkbctl.exe; do
    name=$(basename "$binary")
    check "$binary is $pe_format" is_for_the_processor "$root/$binary"
    check "$binary claims Windows 6.0 (OS and subsystem)" claims_vista "$root/$binary"
    check "$binary has its version resource ($version, $name)" \
        has_version_resource "$root/$binary" "$version" "$name"
    check "$binary names ${name%.*}.pdb, which is its own" \
        names_its_pdb "$root/$binary" "$root/${binary%.*}.pdb"
    check "$binary carries no DWARF" carries_no_dwarf "$root/$binary"
done

check "vkbcore.lib and libvkbcore.dll.a import for $processor alone" \
    imports_for_the_processor "$root/lib/vkbcore.lib" "$root/lib/libvkbcore.dll.a"

echo "== from the zip alone"
vkbctl_lists_the_exports() {
    local out
    out=$(cd "$root/bin" && timeout 60 "$wine_run" ./vkbctl.exe version | tr -d '\r')
    grep -q "^library $version .*vkbcore.dll\$" <<<"$out" && grep -qx 'exports 64' <<<"$out"
}
check "the zip's vkbctl runs on the zip's DLL and lists its 64 exports" vkbctl_lists_the_exports
cmake -S tests/install/consumer-cmake -B "$scratch/consumer" \
    -DCMAKE_TOOLCHAIN_FILE="$source/cmake/mingw-$processor.cmake" \
    -Dvkbcore_DIR="$root/lib/cmake/vkbcore" -DCMAKE_EXE_LINKER_FLAGS=-static >/dev/null
cmake --build "$scratch/consumer" >/dev/null
check "the find_package consumer links the zip's libvkbcore.dll.a" \
    grep -qF "$root/lib/libvkbcore.dll.a" "$scratch/consumer/CMakeFiles/consumer.dir/linkLibs.rsp"
consumer_runs() {
    cp "$scratch/consumer/consumer.exe" "$root/bin/" &&
        (cd "$root/bin" && timeout 60 "$wine_run" ./consumer.exe consumer.ini)
}
check "the find_package consumer runs under Wine beside the zip's DLL" consumer_runs
# A consumer of the other pointer size, as CMake's compiler check would have found it (a
# project of no language, so that no second cross compiler is needed).
other_architecture_is_refused() {
    local project=$scratch/other-architecture
    mkdir -p "$project"
    printf '%s\n' 'cmake_minimum_required(VERSION 3.25)' 'project(other LANGUAGES NONE)' \
        "set(CMAKE_SIZEOF_VOID_P $other_pointer_size)" \
        'find_package(vkbcore 0.1 CONFIG REQUIRED)' >"$project/CMakeLists.txt"
    ! cmake -S "$project" -B "$project/build" -Dvkbcore_DIR="$root/lib/cmake/vkbcore" \
        >"$project/log" 2>&1 && grep -q "considered but not accepted" "$project/log"
}
check "find_package refuses the zip to a consumer of $((8 * other_pointer_size))-bit pointers" \
    other_architecture_is_refused
checks_summary install-check-win32
