#!/usr/bin/env bash
# Checks that every C/C++ file of the tree is as .clang-format lays it out, with the
# clang-format that the README names (Debian's clang-format 14). Prints the files and lines
# that differ and fails; reformat them with `clang-format -i <file>`.
set -euo pipefail
cd "$(dirname "$0")/.."

format=clang-format
for candidate in clang-format-14 clang-format; do
    if command -v "$candidate" >/dev/null 2>&1; then
        format=$candidate
        break
    fi
done
version=$("$format" --version)
if [[ "$version" != *"version 14."* ]]; then
    echo "check-format: needs clang-format 14, found: $version" >&2
    exit 1
fi

mapfile -t files < <(git ls-files --cached --others --exclude-standard '*.c' '*.h' '*.cpp' '*.hpp' '*.cc')
if [[ ${#files[@]} -eq 0 ]]; then
    echo "check-format: no C/C++ files found (not a git checkout?)" >&2
    exit 1
fi
"$format" --dry-run -Werror "${files[@]}"
echo "check-format: ${#files[@]} files formatted as .clang-format says"
