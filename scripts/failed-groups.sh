#!/usr/bin/env bash
# The test groups the last ctest run in a build folder failed, each with the
# end of its output, so that the last lines of a long run say what broke.
#
#   scripts/failed-groups.sh <build> [lines]
set -euo pipefail
build=${1:?usage: failed-groups.sh <build> [lines]}
lines=${2:-40}
failed="$build/Testing/Temporary/LastTestsFailed.log"
log="$build/Testing/Temporary/LastTest.log"
[ -s "$failed" ] || exit 0
echo "failed test groups in $build:"
cut -d: -f2- "$failed" | sed 's/^/  /'
[ -f "$log" ] || exit 0
cut -d: -f2- "$failed" | while IFS= read -r name; do
  echo "--- the end of $name:"
  awk -v want="$name" '
    /^[0-9]+\/[0-9]+ Testing: / { on = (substr($0, index($0, ": ") + 2) == want); next }
    on { print }
  ' "$log" | grep -v '^-\{20,\}$' | tail -n "$lines" || true
done
