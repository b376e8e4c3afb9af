#!/usr/bin/env bash
# The test groups of a ctest run that may run once more: those whose only
# fault is LeakSanitizer's own crash as the process ends.
#
#   scripts/lsan-reruns.sh <build>/Testing/Temporary/LastTest.log
#
# Prints one group name a line. A group qualifies when ctest failed it, its
# output holds "LeakSanitizer has encountered a fatal error", Google Test's
# summary says every test of it passed, and no sanitizer reported anything
# else. Any other failure, alone or beside that crash, is never rerun.
set -euo pipefail
log=${1:?usage: lsan-reruns.sh <LastTest.log>}
awk '
function verdict() {
  if (name != "" && failed && crashed && passed && !faulty) print name
  name = ""
}
# ctest starts each test with "<n>/<total> Testing: <name>".
/^[0-9]+\/[0-9]+ Testing: / {
  verdict()
  name = $0
  sub(/^[0-9]+\/[0-9]+ Testing: /, "", name)
  failed = crashed = passed = faulty = 0
  next
}
name == "" { next }
/LeakSanitizer has encountered a fatal error/ { crashed = 1 }
/^\[  PASSED  \] [0-9]+ tests?\.$/ { passed = 1 }
/^\[  FAILED  \]/ || /^ *[0-9]+ FAILED TESTS?$/ { faulty = 1 }
/ERROR: (AddressSanitizer|LeakSanitizer|ThreadSanitizer|MemorySanitizer)/ { faulty = 1 }
/WARNING: ThreadSanitizer/ || /runtime error:/ || /SUMMARY: [A-Za-z]+Sanitizer/ { faulty = 1 }
/^Test Failed/ || /^Test (Not Run|Timeout)/ || /^Test time = .*Timeout/ { failed = 1 }
/^Test Passed/ { failed = 0 }
END { verdict() }
' "$log"
