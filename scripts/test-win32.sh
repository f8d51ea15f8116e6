#!/usr/bin/env bash
# The Windows lane for 32-bit Windows (i686, the reference build): both builds, their suites
# under Wine and the zip (scripts/windows-lane.sh).
#   scripts/test-win32.sh
exec "$(dirname "$0")/windows-lane.sh" win32
