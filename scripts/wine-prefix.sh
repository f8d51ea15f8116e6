#!/usr/bin/env bash
# Makes (once) and starts a headless Wine prefix for running the Windows build's programs, of
# the build's architecture (win32, the default, or win64), and prints the environment to use
# it with, as lines for `eval`:
#   eval "$(scripts/wine-prefix.sh build/win32/wine)"
#   eval "$(scripts/wine-prefix.sh build/win64/wine win64)"
# The prefix has the null graphics driver (no display needed), no debugger that would wait
# on a crashing program, and a wineserver kept running (-p) so that Wine's helper processes
# are up before the tests start and no test waits on them. Stop it with `wineserver -k`
# under the same WINEPREFIX.
set -euo pipefail
prefix=$(realpath -m "${1:?usage: wine-prefix.sh PREFIX-DIRECTORY [win32|win64]}")
arch=${2:-win32}
case "$arch" in
win32 | win64) ;;
*)
    echo "wine-prefix.sh: unknown architecture $arch" >&2
    exit 2
    ;;
esac

export WINEPREFIX=$prefix WINEARCH=$arch WINEDEBUG=-all
# No download prompts for the .NET and HTML engines, which nothing here uses.
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY

# Every Wine program here runs with all three standard streams detached and a time limit.
# The lock below is not theirs to hold: wineserver would keep it for as long as it runs.
detached() { timeout 120 "$@" </dev/null >/dev/null 2>&1 9>&-; }

# Test programs may be the first to ask, many at once: one makes the prefix, the others wait.
mkdir -p "$(dirname "$prefix")"
exec 9>"$prefix.lock"
flock -w 300 9
if [[ ! -f "$prefix/.vkb-ready-4-$arch" ]]; then
    rm -rf "$prefix"
    mkdir -p "$prefix"
    # The first Wine program makes the prefix.
    detached wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f
    # A crash ends the program instead of leaving a debugger waiting: the debugger is started
    # without asking (Auto 1), and it is a program that does not exist, so the crashed program
    # just ends. (Wine's own debugger, started here, waits on a headless prefix.)
    # A 64-bit prefix keeps the setting in two views of the registry, and `wine reg` writes
    # the 32-bit one there: the 64-bit view, which 64-bit programs read, is written too.
    aedebug='HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug'
    views=("")
    [[ $arch == win64 ]] && views+=(/reg:64)
    for view in "${views[@]}"; do
        detached wine reg add "$aedebug" /v Auto /d 1 /f ${view:+"$view"}
        detached wine reg add "$aedebug" /v Debugger /d 'vkb-no-debugger.exe' /f ${view:+"$view"}
    done
    detached wineserver -w
    touch "$prefix/.vkb-ready-4-$arch"
fi
detached wineserver -p || true  # fails when the server runs already
detached wine wineboot || true
exec 9>&-

printf 'export WINEPREFIX=%q WINEARCH=%q WINEDEBUG=-all WINEDLLOVERRIDES=%q\n' \
    "$prefix" "$arch" "$WINEDLLOVERRIDES"
printf 'unset DISPLAY WAYLAND_DISPLAY\n'
