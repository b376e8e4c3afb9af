#!/usr/bin/env bash
# The data-cache misses a car and 1 ms step of the field race
# (fieldrace_bench's FieldAfterTheStart: whole frames, the AI and the
# contacts included) at 10 and 50 cars, in all and split into the steps and
# the rest of the frames, from valgrind's cache simulation
# (cachegrind's, run through callgrind): callgrind counts only the measured
# simulated second (the benchmark switches it on and off) and keeps the
# engine's thread apart from the sound mixer's, whose work follows the
# machine's speed under valgrind and not the field.
#
#   bash bench/field-cache-misses.sh [build folder, default build/release]
#
# The simulated caches are one core's: a 48 KB, 12-way first level and the
# 2 MB, 16-way L2 as the last level (D1=size,ways,line and LL=... in the
# environment set others). Under xvfb-run when there is no display. A few
# minutes: the two runs take one core each.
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
MS=1000

run() { # cars
  FIELDRACE_MEASURED_MS=$MS "${wrap[@]}" valgrind --tool=callgrind --instr-atstart=no \
    --separate-threads=yes --cache-sim=yes --D1="$D1" --LL="$LL" \
    --callgrind-out-file="$out/$1.%p" "$bench" --benchmark_filter="FieldAfterTheStart/$1/" \
    >"$out/$1.log" 2>&1 || {
    cat "$out/$1.log" >&2
    return 1
  }
}

run 10 &
first=$!
run 50
wait "$first"

# "step" is the engine's 1 ms steps (RPhysics::Step and what it calls),
# "frame" the rest of the engine thread's frames (the cars' per-frame
# graphics, sound and driver, the race, the overlays), both shared out over
# the same car steps: they add up to "all".
printf '%5s %6s %12s %10s %10s %10s\n' cars part "Ir/car/step" D1mr D1mw "LL misses"
for cars in 10 50; do
  # The first thread is the engine's: it runs the frames and their steps.
  file=$(ls "$out/$cars".*-01 | head -n 1)
  step=$(callgrind_annotate --inclusive=yes --show=Ir,D1mr,D1mw,DLmr,DLmw --threshold=100 "$file" |
    grep -F 'RPhysics::Step()' | head -n 1 | sed -E 's/\([^)]*\)//g; s/,//g' || true)
  [ -n "$step" ] || {
    echo "no RPhysics::Step in the $cars cars' profile" >&2
    exit 1
  }
  awk -v n=$((MS * cars)) -v cars="$cars" -v step="$step" '
    /^events:/ { for (i = 2; i <= NF; i++) col[$i] = i }
    /^(summary|totals):/ { for (e in col) v[e] = $col[e] }
    END {
      split(step, s, " ")
      row("all", v["Ir"], v["D1mr"], v["D1mw"], v["DLmr"] + v["DLmw"])
      row("step", s[1], s[2], s[3], s[4] + s[5])
      row("frame", v["Ir"] - s[1], v["D1mr"] - s[2], v["D1mw"] - s[3],
          v["DLmr"] + v["DLmw"] - s[4] - s[5])
    }
    function row(part, ir, d1r, d1w, ll) {
      printf "%5d %6s %12.1f %10.1f %10.1f %10.1f\n", cars, part, ir / n, d1r / n, d1w / n, ll / n
    }' "$file"
done
