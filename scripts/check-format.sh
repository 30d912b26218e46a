#!/bin/sh
# Fails when a tracked C/C++ source is not formatted as .clang-format says.
# Run with --fix to format them in place.
set -eu
cd "$(dirname "$0")/.."
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  files=$(git ls-files '*.c' '*.h' '*.cpp' '*.hpp' '*.cc')
else
  files=$(find . -path ./build -prune -o -type f \( -name '*.c' -o -name '*.h' -o -name '*.cpp' -o -name '*.hpp' -o -name '*.cc' \) -print)
fi
if [ "${1:-}" = "--fix" ]; then
  echo "$files" | xargs clang-format-14 -i
  exit 0
fi
echo "$files" | xargs clang-format-14 --dry-run --Werror
echo "format: $(echo "$files" | wc -l) files checked"
