#!/usr/bin/env bash
# The public headers as Windows developers compile them: each header, alone and after the
# SDK's windows.h and winsock2.h in either order (and vkbcore.h before winsock2.h), as C99,
# C11 and C++ under MinGW's gcc and under clang in MSVC mode (msvc_mode.sh). A compile fails
# the check when it fails or when the header adds a diagnostic under -Wall -Wextra -Wpedantic
# to what the client's own includes give (MinGW's winsock2.h itself warns when windows.h came
# first). Every compile of vkbcore.h must also import AuSrvcMemAlloc, a pointer-returning
# export, through its import slot: the import mark sits where both compilers honour it.
#   header_matrix.sh MINGW_TRIPLE MSVC_TARGET INCLUDE_DIR [JOBS]
set -euo pipefail
here=$(dirname "$0")
source "$here/msvc_mode.sh" "$1" "$2"
include=$(realpath "$3")
jobs=${4:-4}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Compilers and languages: name, then the command.
compilers=(
    "gcc-c99|$mingw_cc -x c -std=c99"
    "gcc-c11|$mingw_cc -x c -std=c11"
    "g++-c++98|$mingw_cxx -x c++ -std=c++98"
    "g++-c++20|$mingw_cxx -x c++ -std=c++20"
    "msvc-c99|${msvc_cc[*]} -x c -std=c99"
    "msvc-c11|${msvc_cc[*]} -x c -std=c11"
    "msvc-c++14|${msvc_cc[*]} -x c++ -std=c++14"
    "msvc-c++20|${msvc_cc[*]} -x c++ -std=c++20"
)
# What the client includes before (and, after a '+', after) the header: header|includes.
cases=(
    "vkbcore.h|"
    "vkbcore.h|windows.h"
    "vkbcore.h|winsock2.h"
    "vkbcore.h|windows.h winsock2.h"
    "vkbcore.h|winsock2.h windows.h"
    "vkbcore.h|+winsock2.h"
    "vkbplatform.h|"
    "vkbscramble.h|"
    "vkbscramble.h|windows.h"
)
expected_import=$(import_symbol AuSrvcMemAlloc 8)

# One compile: writes its verdict to $work/<n>.verdict.
compile() {
    local n=$1 compiler=$2 header=$3 includes=$4
    local command=${compiler#*|} dir=$work/$n
    mkdir -p "$dir"
    local before="" after="" body=""
    for name in $includes; do
        if [[ $name == +* ]]; then after+="#include <${name#+}>"$'\n'; else before+="#include <$name>"$'\n'; fi
    done
    [[ $header == vkbcore.h ]] && body='void* SrvcProbe(void) { return AuSrvcMemAlloc(0, 1); }'
    printf '%s#include "%s"\n%s%s\n' "$before" "$header" "$after" "$body" >"$dir/client.c"
    printf '%s%s' "$before" "$after" >"$dir/prefix.c"
    local flags=(-Wall -Wextra -Wpedantic -I"$include" -c)
    local verdict=ok
    if ! $command "${flags[@]}" "$dir/client.c" -o "$dir/client.o" 2>"$dir/client.err"; then
        verdict="fails"
    elif [[ -s $dir/client.err ]]; then
        $command "${flags[@]}" "$dir/prefix.c" -o "$dir/prefix.o" 2>"$dir/prefix.err" || true
        sed 's/prefix\.c/client.c/g' "$dir/prefix.err" | diff -q - "$dir/client.err" >/dev/null ||
            verdict="warns"
    fi
    if [[ $verdict == ok && -n $body ]]; then
        local undefined
        undefined=$(llvm-nm --undefined-only "$dir/client.o" | awk '{print $NF}' | grep AuSrvc || true)
        [[ $undefined == "$expected_import" ]] || verdict="imports:${undefined//$'\n'/,}"
    fi
    echo "$verdict" >"$dir/verdict"
}
export -f compile
export work include expected_import

n=0
: >"$work/jobs"
for compiler in "${compilers[@]}"; do
    for case in "${cases[@]}"; do
        printf '%s\0%s\0%s\0%s\0' "$n" "$compiler" "${case%%|*}" "${case#*|}" >>"$work/jobs"
        n=$((n + 1))
    done
done
xargs -0 -n 4 -P "$jobs" bash -c 'compile "$@"' _ <"$work/jobs"

# The table: a row per compiler and language, a column per case.
failures=0
printf '%-11s' ""
for case in "${cases[@]}"; do
    includes=${case#*|}
    printf ' | %s' "${case%%|*}${includes:+ after ${includes// /,}}"
done
echo
n=0
for compiler in "${compilers[@]}"; do
    printf '%-11s' "${compiler%%|*}"
    for case in "${cases[@]}"; do
        verdict=$(cat "$work/$n/verdict")
        printf ' | %s' "$verdict"
        if [[ $verdict != ok ]]; then
            failures=$((failures + 1))
            echo >&2
            echo "== ${compiler%%|*}, ${case}: $verdict" >&2
            cat "$work/$n/client.c" "$work/$n/client.err" >&2
        fi
        n=$((n + 1))
    done
    echo
done
echo "$n compiles, $failures failed"
[[ $failures -eq 0 ]]
