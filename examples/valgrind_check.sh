#!/usr/bin/env bash
# Runs an example under valgrind and fails unless it prints exactly what it must, loses no
# memory (definitely or indirectly lost), keeps nothing still reachable at exit that the
# suppressions do not name (what the library and the stand-in keep on purpose for the life
# of the process), and leaves no file descriptor open at exit beyond the standard three and
# those it inherited.
#   valgrind_check.sh <program> <expected output> <suppressions>
set -euo pipefail
program=$1 expected=$2 suppressions=$3
log=$(mktemp) output=$(mktemp)
trap 'rm -f "$log" "$output"' EXIT

status=0
valgrind --leak-check=full --errors-for-leak-kinds=definite,indirect --track-fds=yes \
    --error-exitcode=99 --num-callers=40 --suppressions="$suppressions" --log-file="$log" \
    "$program" >"$output" || status=$?

grep -E "FILE DESCRIPTORS|definitely lost|indirectly lost|still reachable|suppressed:|ERROR SUMMARY" \
    "$log" | sed 's/^==[0-9]*== *//' || true
if [[ $status -ne 0 ]]; then
    echo "valgrind_check: $program ended with $status under valgrind" >&2
    cat "$log" >&2
    exit 1
fi
if ! diff -u "$expected" "$output"; then
    echo "valgrind_check: $program printed something else under valgrind" >&2
    exit 1
fi
# Every descriptor open at exit, other than 0, 1, 2 and those inherited from the parent.
left=$(awk '/Open (file descriptor|AF_[A-Z0-9]* socket) [0-9]+/ {
                 match($0, /[0-9]+:/); fd = substr($0, RSTART, RLENGTH - 1); pending = fd; next }
             pending != "" { if ($0 !~ /inherited from parent/ && pending > 2) print pending;
                             pending = "" }' "$log")
if [[ -n "$left" ]]; then
    echo "valgrind_check: descriptors left open at exit: $left" >&2
    cat "$log" >&2
    exit 1
fi
# What is kept on purpose for the life of the process is named in the suppressions; anything
# else still reachable at exit is a store nobody has accounted for.
if ! grep -qE "still reachable: 0 bytes in 0 blocks" "$log"; then
    echo "valgrind_check: memory still reachable at exit that $suppressions does not name;" \
        "release it at the end of the process or library, or name it there with the reason" >&2
    valgrind --leak-check=full --show-leak-kinds=reachable --num-callers=40 \
        --suppressions="$suppressions" "$program" 2>&1 >/dev/null | grep -A40 "still reachable in" >&2
    exit 1
fi
echo "valgrind_check: nothing lost, nothing kept that is not named, no descriptor left open"
