# The install checks' one way of counting: sourced by scripts/install-check.sh and
# scripts/install-check-win32.sh. Each check prints "ok: <what>" or "FAILED: <what>" and is
# counted; the checks go on after a failure, and checks_summary gives the script's status.
passed=0
failed=0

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

checks_summary() {  # name of the script
    echo "$1: $passed passed, $failed failed"
    [[ $failed -eq 0 ]]
}
