#!/usr/bin/env bash
# The ABI of the public header under both compilers a Windows client may use: layout_check.c
# (the records' sizes, fields and alignment, the scalar types, the callbacks' conventions) is
# compiled as C11 and C++20 by MinGW's gcc and by clang in MSVC mode (msvc_mode.sh), warnings
# as errors; each object must import every export under the decorated name that the
# module-definition file gives it (the convention and argument bytes its prototype implies);
# and a build that expects one wrong value must fail, so the check is seen to bite.
#   layout_check.sh MINGW_TRIPLE MSVC_TARGET SOURCE_DIR DEF_FILE
set -euo pipefail
here=$(dirname "$0")
source "$here/msvc_mode.sh" "$1" "$2"
source_dir=$(realpath "$3")
def=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

compilers=(
    "gcc-c11|$mingw_cc -x c -std=c11"
    "g++-c++20|$mingw_cxx -x c++ -std=c++20"
    "msvc-c11|${msvc_cc[*]} -x c -std=c11"
    "msvc-c++20|${msvc_cc[*]} -x c++ -std=c++20"
)
flags=(-Wall -Wextra -Werror -I"$source_dir/include" -I"$source_dir" -c "$here/layout_check.c")
# The imports every compile must show: the .def's names (decorated where the platform
# decorates them), as a client's import slots.
awk -v prefix="$imp_prefix" '$1 != "LIBRARY" && $1 != "EXPORTS" && NF > 0 { print prefix $1 }' \
    "$def" | sort >"$work/expected"
values=$(grep -c '^VKB_LAYOUT(' "$here/layout_check.c")

failures=0
for compiler in "${compilers[@]}"; do
    name=${compiler%%|*} command=${compiler#*|}
    if ! $command "${flags[@]}" -o "$work/$name.o" 2>"$work/$name.err"; then
        echo "$name: does not compile as the table says:" >&2
        cat "$work/$name.err" >&2
        failures=$((failures + 1))
        continue
    fi
    llvm-nm --undefined-only "$work/$name.o" | awk '{print $NF}' | grep AuSrvc | sort \
        >"$work/$name.imports" || true
    if ! diff "$work/expected" "$work/$name.imports" >"$work/$name.diff"; then
        echo "$name: imports the exports otherwise than the .def names them (< .def, > $name):" >&2
        cat "$work/$name.diff" >&2
        failures=$((failures + 1))
        continue
    fi
    if $command "${flags[@]}" -DVKB_LAYOUT_EXPECT_WRONG -o "$work/$name-wrong.o" 2>/dev/null; then
        echo "$name: a wrong expected value compiled; the check cannot fail" >&2
        failures=$((failures + 1))
        continue
    fi
    echo "$name: $values layout values, 4 callback conventions," \
        "$(wc -l <"$work/expected") exports imported as the .def names them"
done
[[ $failures -eq 0 ]]
