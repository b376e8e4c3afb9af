#!/usr/bin/env bash
# One line per test of the last ctest run in a build folder (default
# build/test), from the results its test groups wrote (cmake/TestGroups.cmake):
# passed, failed, skipped, or not run when its group ended early (a crash,
# a time-out: the group's output says where). Ends with the counts; fails
# when a test failed or did not run.
set -euo pipefail
build=${1:-build/test}
shopt -s nullglob
results=("$build"/test-results/*.xml)
mapfile -t lists < <(find "$build" -name '*_groups.txt' | sort)
[ ${#lists[@]} -gt 0 ] || { echo "no test groups under $build"; exit 1; }
awk '
function attr(name,    at) {
  if (!match($0, " " name "=\"[^\"]*\"")) return ""
  at = substr($0, RSTART + length(name) + 3, RLENGTH - length(name) - 4)
  return at
}
function keep() {
  if (key != "") { state[key] = result; took[key] = time }
  key = ""
}
FILENAME ~ /\.xml$/ {
  if (/<testcase /) {
    keep()
    n = split(FILENAME, path, "/")
    key = path[n] " " attr("classname") "." attr("name")
    time = attr("time")
    result = attr("status") == "notrun" ? "Disabled" : attr("result") == "skipped" ? "Skipped" : "Passed"
    if (/\/>[ \t]*$/) keep()
  } else if (/<failure /) {
    result = "Failed"
  } else if (/<\/testcase>/) {
    keep()
  }
  next
}
{
  keep()
  n = split(FILENAME, path, "/")
  binary = path[n]
  sub(/_groups\.txt$/, "", binary)
  if ($0 in state) {
    printf "%-8s %8.2f s  %s  %s\n", state[$0], took[$0], binary, $2
    count[state[$0]]++
  } else {
    printf "%-8s %10s  %s  %s\n", "Not run", "", binary, $2
    count["Not run"]++
  }
  total++
}
END {
  printf "%d tests: %d passed, %d failed, %d skipped, %d disabled, %d not run\n", total,
         count["Passed"], count["Failed"], count["Skipped"], count["Disabled"], count["Not run"]
  exit (count["Failed"] + count["Not run"] > 0)
}' "${results[@]}" "${lists[@]}"
