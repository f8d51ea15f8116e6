#!/usr/bin/env bash
# Builds msvc_client.c, with the call checker of the target's processor
# (msvc_call_checked_<processor>.c), as a Microsoft toolchain would (clang in MSVC mode, no C
# run time, lld-link) twice: against vkbcore.lib, binding the exports by name, and against an import
# library made from vkbcore.def with every export NONAME, binding them by ordinal; checks
# that the object imports every export through its import slot and each program's import
# table binds as it should; then runs both beside the DLL.
#   msvc_client.sh MINGW_TRIPLE MSVC_TARGET SOURCE_DIR VKBCORE_LIB VKBCORE_DEF DLL_DIR RUNNER
# The programs are written to DLL_DIR, beside vkbcore.dll, and run there through RUNNER (the
# build's Wine).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/msvc_mode.sh" "$1" "$2"
source_dir=$(realpath "$3")
vkbcore_lib=$(realpath "$4")
vkbcore_def=$(realpath "$5")
out_dir=$(realpath "$6")
runner=$(realpath "$7")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
processor=${mingw_triple%%-*}
if [[ $processor == i686 ]]; then machine=i386; else machine=i386:x86-64; fi

library() {  # DEF LIB
    llvm-dlltool -m "$machine" -k -d "$1" -l "$2"
}
# The system's calls are named as i686 decorates them; x86-64 decorates nothing.
system_def() {  # DEF
    if [[ $processor == i686 ]]; then cat "$1"; else sed -E 's/^( +[A-Za-z0-9_]+)@[0-9]+/\1/' "$1"; fi
}
system_def "$here/msvc_kernel32.def" >"$work/kernel32.def"
system_def "$here/msvc_user32.def" >"$work/user32.def"
library "$work/kernel32.def" "$work/kernel32.lib"
library "$work/user32.def" "$work/user32.lib"
sed -E 's/^( +[^ ;]+ +@[0-9]+)$/\1 NONAME/' "$vkbcore_def" >"$work/by-ordinal.def"
library "$work/by-ordinal.def" "$work/vkbcore-by-ordinal.lib"

compile() {  # SOURCE OBJECT
    "${msvc_cc[@]}" -x c -std=c11 -O2 -ffreestanding -fno-stack-protector -mno-stack-arg-probe \
        -Wall -Wextra -Werror -I"$source_dir/include" -c "$1" -o "$2"
}
compile "$here/msvc_client.c" "$work/client.obj"
compile "$here/msvc_call_checked_$processor.c" "$work/call_checked.obj"
# dllimport honoured: every export is reached through its import slot, none through a thunk.
if llvm-nm --undefined-only "$work/client.obj" | awk '{print $NF}' | grep AuSrvc |
    grep -v "^$imp_prefix"; then
    echo "msvc_client.sh: the exports above are called through a thunk, not their import slot" >&2
    exit 1
fi

status=0
for binding in by-name by-ordinal; do
    program=$out_dir/vkbmsvcclient-$binding.exe
    lib=$vkbcore_lib
    [[ $binding == by-ordinal ]] && lib=$work/vkbcore-by-ordinal.lib
    lld-link -nologo -subsystem:console -entry:ClientMain -nodefaultlib -out:"$program" \
        "$work/client.obj" "$work/call_checked.obj" "$lib" "$work/kernel32.lib" "$work/user32.lib"
    # The program's imports from vkbcore.dll: names, or ordinals alone.
    imports=$(llvm-objdump -p "$program" |
        awk '/DLL Name: vkbcore.dll/ { on = 1; next } /DLL Name:/ { on = 0 } on && $1 ~ /^[0-9]+$/')
    named=$(grep -c AuSrvc <<<"$imports" || true)
    if [[ $binding == by-name && $named -eq 0 ]] || [[ $binding == by-ordinal && $named -ne 0 ]]; then
        echo "$binding: the import table does not bind $binding:" >&2
        echo "$imports" >&2
        status=1
        continue
    fi
    echo "== $binding ($(wc -l <<<"$imports") imports from vkbcore.dll)"
    (cd "$out_dir" && "$runner" "$program") || status=1
done
exit $status
