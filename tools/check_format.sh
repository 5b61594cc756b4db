#!/usr/bin/env bash
# Checks that every C++ file of the tree is formatted as .clang-format says,
# and lists the files that are not, with the command that mends them.
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t files < <(git ls-files '*.cc' '*.cpp' '*.h')
if ! clang-format --dry-run --Werror "${files[@]}" 2>/dev/null; then
  echo "Not formatted:"
  for f in "${files[@]}"; do
    clang-format --dry-run --Werror "$f" >/dev/null 2>&1 || echo "  $f"
  done
  echo "Mend with: clang-format -i FILE..."
  exit 1
fi
echo "Format: ${#files[@]} files as .clang-format says."
