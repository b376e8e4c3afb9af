#!/usr/bin/env bash
# scripts/lsan-reruns.sh on a ctest log of six groups (one passed, one with a
# failed test, one with a failed test and LeakSanitizer's crash, one with an
# AddressSanitizer report and the crash, two with nothing but the crash):
# only the last two may run again.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
got=$(bash "$here/../../../scripts/lsan-reruns.sh" "$here/LastTest.log")
want=$(cat "$here/expected.txt")
if [ "$got" != "$want" ]; then
  printf 'groups to run again:\n%s\nexpected:\n%s\n' "$got" "$want"
  exit 1
fi
echo "only the groups whose one fault is LeakSanitizer's crash run again"
