#!/usr/bin/env bash
# Builds the fuzz targets with clang++ and runs them from their seeds:
#   scripts/fuzz.sh                      builds every target
#   scripts/fuzz.sh <target> [seconds]   builds and runs one (default 60 s)
#   scripts/fuzz.sh all [seconds]        builds all, runs each in turn,
#                                        FUZZ_JOBS (default 1) at a time
#
# A run starts from the target's seeds (fuzz/seeds.sh: the repository's own
# files of its format and its folders under fuzz/seeds/), so that readers of
# binary files get past their headers. What it finds on the way is kept in
# build/fuzz/corpus/<target>; an input that crashes, trips a sanitizer, runs
# out of memory or takes longer than 20 s is saved in build/fuzz/findings/.
# Each run ends with a line "<target>: runs N, cov N, ft N, findings N"
# (cov and ft are libFuzzer's edge and feature counts); the whole output is
# in build/fuzz/logs/<target>.log. Runs on cores 2-7 (cores 0-1 are kept
# for timing); FUZZ_CPUS overrides.
set -euo pipefail
cd "$(dirname "$0")/.."

# Runs one built target from its seeds; its summary line on stdout.
run_target() {
  local target=$1 seconds=$2 name=${1%_fuzz}
  local seeds=build/fuzz/seeds/$target log=build/fuzz/logs/$target.log
  local findings=build/fuzz/findings/$target
  rm -rf "$seeds"
  mkdir -p "$seeds" "build/fuzz/corpus/$target" "$findings" build/fuzz/logs
  local n=0 f
  for f in $(bash fuzz/seeds.sh "$name"); do
    if [ -d "$f" ]; then
      cp "$f"/* "$seeds/"
    else
      n=$((n + 1))
      cp "$f" "$seeds/$n-$(basename "$f")"
    fi
  done
  echo "$target: from $(find "$seeds" -type f | wc -l) seeds" >"$log"
  local status=0
  # Absolute paths: a target that starts the engine works in a folder of its own.
  taskset -c "${FUZZ_CPUS:-2-7}" "build/fuzz/fuzz/$target" -max_total_time="$seconds" -timeout=20 \
    -print_final_stats=1 -artifact_prefix="$PWD/$findings/" \
    "$PWD/build/fuzz/corpus/$target" "$PWD/$seeds" >>"$log" 2>&1 || status=$?
  local runs cov ft
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  cov=$(grep -o 'cov: [0-9]*' "$log" | tail -1 | cut -d' ' -f2)
  ft=$(grep -o 'ft: [0-9]*' "$log" | tail -1 | cut -d' ' -f2)
  echo "$target: runs ${runs:-?}, cov ${cov:-?}, ft ${ft:-?}, findings $(find "$findings" -type f | wc -l)" \
    "(exit $status)"
}

bash scripts/setup.sh
cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
  -DCMAKE_CXX_COMPILER=clang++ -DVELKOR_FUZZ=ON -DVELKOR_TESTS=OFF
if [ $# -lt 1 ]; then
  cmake --build build/fuzz
  exit 0
fi

seconds=${2:-60}
if [ "$1" != all ]; then
  cmake --build build/fuzz --target "$1"
  run_target "$1" "$seconds"
  exit 0
fi

cmake --build build/fuzz
export -f run_target
for src in fuzz/*_fuzz.cpp; do basename "$src" .cpp; done |
  xargs -P "${FUZZ_JOBS:-1}" -I{} bash -c 'run_target "$1" "$2"' _ {} "$seconds"
