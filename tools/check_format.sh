#!/usr/bin/env bash
# Checks that every C++ file of the tree is formatted as .clang-format says,
# and lists the files that are not, with the command that mends them.
set -euo pipefail
cd "$(dirname "$0")/.."
# The tree's files as git lists them; in a copy without git (a source
# archive), every C++ file outside the build trees.
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  mapfile -t files < <(git ls-files '*.cc' '*.cpp' '*.h')
else
  mapfile -t files < <(find . -mindepth 1 \( -name 'build*' -o -name '.*' \) -prune -o -type f \
                         \( -name '*.cc' -o -name '*.cpp' -o -name '*.h' \) -print | sed 's|^\./||' | sort)
fi
if ! clang-format --dry-run --Werror "${files[@]}" 2>/dev/null; then
  echo "Not formatted:"
  for f in "${files[@]}"; do
    clang-format --dry-run --Werror "$f" >/dev/null 2>&1 || echo "  $f"
  done
  echo "Mend with: clang-format -i FILE..."
  exit 1
fi
echo "Format: ${#files[@]} files as .clang-format says ($(clang-format --version | sed 's/.*version \([0-9.]*\).*/clang-format \1/'))."
