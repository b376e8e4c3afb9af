#!/usr/bin/env bash
# Runs the sanitizer build's tests (as scripts/test.sh does, without its
# second chance for LeakSanitizer's crashes) first on a quiet machine, then
# with every core kept busy by stress-ng beside them, and compares: how long
# each run took, how busy the machine was, and which tests failed.
#
#   scripts/test-under-load.sh [rounds]    rounds under load (default 1)
#
# LOAD_CPUS (default: every core) sets the stress workers, one a core, each
# also with a memory and a file worker a fourth as many; TEST_JOBS (default:
# every core) the tests run at once; QUIET=0 skips the quiet run. Results go
# to build/load/: a log of each run and each run's test lines.
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-1}
cpus=${LOAD_CPUS:-$(nproc)}
jobs=${TEST_JOBS:-$(nproc)}
bash scripts/setup.sh --load
build=build/test
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVELKOR_SANITIZE=ON -DVELKOR_TESTS=ON \
  -DVELKOR_WERROR=ON
cmake --build "$build"

# The leak checker's record of the thread-local blocks of libraries loaded
# at run time (the GL driver) can hold a stale entry it crashes on as the
# process ends: it keeps none (no test holds memory only there).
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:intercept_tls_get_addr=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export ALSOFT_DRIVERS=null VELKOR_HEADLESS=1 LP_NUM_THREADS=${LP_NUM_THREADS:-0}
export MESA_SHADER_CACHE_DISABLE=true
out=build/load
mkdir -p "$out"

# One run of every test: its figures on a line, its test lines kept.
run() {
  local name=$1 started=$SECONDS load status=0
  rm -rf "$build/test-results"
  xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" \
    ctest --test-dir "$build" --timeout 300 -j "$jobs" >"$out/$name.log" 2>&1 || status=$?
  load=$(cut -d' ' -f2 /proc/loadavg)
  local took=$((SECONDS - started))
  bash scripts/test-results.sh "$build" >"$out/$name.tests.txt" || true
  local counts failed
  counts=$(tail -1 "$out/$name.tests.txt")
  failed=$(grep -E '^(Failed|Not run)' "$out/$name.tests.txt" | awk '{print $NF}' | paste -sd' ' || true)
  printf '%-8s %3dm%02ds  load %5s on %d cores  ctest exit %d  %s%s\n' "$name" $((took / 60)) \
    $((took % 60)) "$load" "$(nproc)" "$status" "$counts" "${failed:+  failed: $failed}" |
    tee -a "$out/summary.txt"
}

: >"$out/summary.txt"
echo "tests $jobs at a time on $(nproc) cores; load: $cpus CPU workers" | tee -a "$out/summary.txt"
[ "${QUIET:-1}" = 0 ] || run quiet
for round in $(seq "$rounds"); do
  scratch=$(mktemp -d)
  # A session of its own, so that its workers end with it.
  setsid stress-ng --cpu "$cpus" --vm $(((cpus + 3) / 4)) --vm-bytes 256M --hdd $(((cpus + 3) / 4)) \
    --hdd-bytes 64M --temp-path "$scratch" --quiet &
  stress=$!
  sleep 5
  run "loaded$round" || true
  kill -- "-$stress"
  wait "$stress" 2>/dev/null || true
  rm -rf "$scratch"
done
echo "logs and test lines in $out/"
