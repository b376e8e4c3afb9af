#!/usr/bin/env bash
# Formatting and names of the C++ lines changed since the commit named in
# .ci/style-base (the lines of that commit and before are left as they are):
# clang-format with the tree's .clang-format on every changed line, and the
# naming rule on every declaration added (scripts/check-names.py, names the
# system was given in .ci/naming-allow.txt). Exits non-zero on a violation.
#   bash scripts/check-style.sh        # from anywhere in the checkout
set -euo pipefail
cd "$(git -C "$(dirname "$0")" rev-parse --show-toplevel)"

base=$(tr -d ' \t\r\n' <.ci/style-base)
if ! git cat-file -e "$base^{commit}" 2>/dev/null; then
  echo "check-style: the base commit $base of .ci/style-base is not in this clone;" \
    "fetch the full history (git fetch --unshallow) and run it again" >&2
  exit 2
fi
for tool in clang-format clang-format-diff python3; do
  command -v "$tool" >/dev/null || { echo "check-style: $tool is missing (bash scripts/setup.sh)" >&2; exit 2; }
done

changes=$(git diff -U0 --no-color "$base" -- '*.cpp' '*.h')
if [ -z "$changes" ]; then
  echo "check-style: no C++ line changed since $base"
  exit 0
fi

failed=0
format=$(clang-format-diff -p1 <<<"$changes") || failed=1
if [ -n "$format" ]; then
  printf '%s\n' "$format"
  echo "check-style: the lines above are not formatted as .clang-format says" \
    "(fix them: git diff -U0 $base | clang-format-diff -p1 -i)"
  failed=1
fi
python3 scripts/check-names.py .ci/naming-allow.txt <<<"$changes" || failed=1
if [ "$failed" = 0 ]; then
  echo "check-style: the lines changed since $base keep the format and the names"
fi
exit "$failed"
