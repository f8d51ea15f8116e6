#!/usr/bin/env bash
# The Windows lane for 64-bit Windows (x86-64): both builds, their suites under Wine's 64-bit
# half and the zip (scripts/windows-lane.sh).
#   scripts/test-win64.sh
exec "$(dirname "$0")/windows-lane.sh" win64
