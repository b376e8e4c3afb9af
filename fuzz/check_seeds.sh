#!/usr/bin/env bash
# The seeds seedmaker writes are the ones in fuzz/seeds/: a change to a
# format the seeds were made of must make them again.
#   fuzz/check_seeds.sh <seedmaker>
set -euo pipefail
maker=${1:?usage: fuzz/check_seeds.sh <seedmaker>}
root=$(cd "$(dirname "$0")/.." && pwd)
made=$(mktemp -d)
trap 'rm -rf "$made"' EXIT
"$maker" "$made"
status=0
for dir in "$made"/*/; do
  target=$(basename "$dir")
  if ! diff -r "$made/$target" "$root/fuzz/seeds/$target"; then
    status=1
  fi
done
if [ "$status" -ne 0 ]; then
  echo "fuzz/seeds/ differs from what seedmaker makes: run $maker $root/fuzz/seeds"
fi
exit "$status"
