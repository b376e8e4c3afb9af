#!/usr/bin/env bash
# cachegrind's data-cache misses a car and 1 ms step of the field race
# (fieldrace_bench's FieldAfterTheStart: whole frames, the AI and the
# contacts included) at 10 and 50 cars. cachegrind can't leave the start
# sequence out, so each field runs twice, with one and two simulated seconds
# measured, and the difference is shared out over the steps and the cars.
#
#   bash bench/field-cache-misses.sh [build folder, default build/release]
#
# The simulated caches are one core's: a 48 KB, 12-way first level and the
# 2 MB, 16-way L2 as the last level (D1=size,ways,line and LL=... in the
# environment set others). Under xvfb-run when there is no display. A few
# minutes: the four runs take one core each, two at a time.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
bench=$build/bench/fieldrace_bench
[ -x "$bench" ] || {
  echo "no $bench: build it with -DVELKOR_BENCH=ON" >&2
  exit 1
}
D1=${D1:-49152,12,64}
LL=${LL:-2097152,16,64}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
wrap=()
[ -z "${DISPLAY:-}" ] && wrap=(xvfb-run -a -s "-screen 0 1280x1024x24")
export VELKOR_HEADLESS=1 ALSOFT_DRIVERS=null LP_NUM_THREADS=0 MESA_SHADER_CACHE_DISABLE=true

run() { # cars, measured ms
  FIELDRACE_MEASURED_MS=$2 "${wrap[@]}" valgrind --tool=cachegrind --cache-sim=yes \
    --D1="$D1" --LL="$LL" --cachegrind-out-file="$out/$1.$2" \
    "$bench" --benchmark_filter="FieldAfterTheStart/$1/" >"$out/$1.$2.log" 2>&1 ||
    { cat "$out/$1.$2.log" >&2; return 1; }
}

# An event's count in a cachegrind file's summary.
count() { # file, event
  awk -v e="$2" '/^events:/ { for (i = 2; i <= NF; i++) col[$i] = i - 1 }
    /^summary:/ { print $(col[e] + 1) }' "$1"
}

for cars in 10 50; do
  run "$cars" 1000 &
  first=$!
  run "$cars" 2000
  wait "$first"
done

printf '%5s %12s %12s %12s %12s\n' cars "Ir/car/step" "D1mr" "D1mw" "LL misses"
for cars in 10 50; do
  per() { # the events' sum over the extra 1000 steps, a car
    local sum=0 e
    for e in "$@"; do
      sum=$((sum + $(count "$out/$cars.2000" "$e") - $(count "$out/$cars.1000" "$e")))
    done
    awk -v s="$sum" -v c="$cars" 'BEGIN { printf "%.1f", s / 1000 / c }'
  }
  printf '%5s %12s %12s %12s %12s\n' "$cars" "$(per Ir)" "$(per D1mr)" "$(per D1mw)" \
    "$(per DLmr DLmw)"
done
