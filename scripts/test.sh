#!/usr/bin/env bash
# Installs what is needed, builds and runs every test; says at the end how
# long each step took. The steps:
#   - the format and the names of the C++ lines changed since the commit in
#     .ci/style-base (scripts/check-style.sh)
#   - every test, built with AddressSanitizer and UndefinedBehaviorSanitizer
#     (build/test)
#   - the optimised programs and benchmarks, warning-free (build/release)
#   - every source compiled by itself, without batches and without the
#     precompiled test headers, compile only (build/check)
#   - the engine's thread tests under ThreadSanitizer (build/tsan)
# Every fuzz target runs over its seeds with the tests of build/test.
set -euo pipefail
cd "$(dirname "$0")/.."
started=$SECONDS
steps=()
step_started=$SECONDS
# The processor seconds the script's children have used so far (user and
# system), in cpu: beside a step's wall time it tells an idle step from a
# busy one. (times runs in this shell: a subshell would count only itself.)
times_file=$(mktemp)
cpu_seconds() {
  times >"$times_file"
  cpu=$(awk 'NR == 2 {
    split($1, u, /[ms]/); split($2, s, /[ms]/)
    printf "%.0f\n", u[1] * 60 + u[2] + s[1] * 60 + s[2] }' "$times_file")
}
cpu_seconds
step_cpu=$cpu
# Ends the step under way and starts the next.
step() {
  local took=$((SECONDS - step_started)) used
  cpu_seconds
  used=$((cpu - step_cpu))
  [ -n "${step_name:-}" ] && steps+=("$(printf '%4dm%02ds  (%4dm%02ds processor)  %s' $((took / 60)) \
    $((took % 60)) $((used / 60)) $((used % 60)) "$step_name")")
  step_name=$1
  step_started=$SECONDS
  step_cpu=$cpu
  [ -n "$step_name" ] && echo "=== $step_name"
  return 0
}
summary() {
  step ""
  printf '%s\n' "${steps[@]}"
  local took=$((SECONDS - started))
  cpu_seconds
  rm -f "$times_file"
  echo "scripts/test.sh took $((took / 60))m$((took % 60))s, $((cpu / 60))m$((cpu % 60))s of processor time"
}
trap summary EXIT

step "setup"
bash scripts/setup.sh

step "style of the changed lines"
bash scripts/check-style.sh
# Warnings are errors here, whatever the compiler.
export VELKOR_WERROR=ON

step "build: sanitizers (build/test)"
build=build/test
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVELKOR_SANITIZE=ON -DVELKOR_TESTS=ON \
  -DVELKOR_WERROR=ON
cmake --build "$build"

# The optimised build of the programs and benchmarks must stay warning-free
# too; it compiles no tests.
step "build: optimised programs and benchmarks (build/release)"
bash scripts/build-release.sh --bench

# The batches and the precompiled test headers hide a source that uses what
# only its neighbours include: every source of the libraries, programs and
# tests compiled alone (benchmarks and fuzz targets are, in any case).
step "build: every source by itself (build/check)"
cmake -S . -B build/check -G Ninja -DVELKOR_COMPILE_CHECK=ON -DVELKOR_TESTS=ON -DVELKOR_WERROR=ON
cmake --build build/check

step "build: thread tests under ThreadSanitizer (build/tsan)"
cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVELKOR_TSAN=ON -DVELKOR_TESTS=ON \
  -DVELKOR_WERROR=ON
cmake --build build/tsan --target velkor_thread_tests

# The leak checker's record of the thread-local blocks of libraries loaded
# at run time (the GL driver) can hold a stale entry it crashes on as the
# process ends: it keeps none (no test holds memory only there).
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:intercept_tls_get_addr=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export ALSOFT_DRIVERS=null VELKOR_HEADLESS=1
# The software GL driver draws in the calling thread: for the tests' small
# pictures its helper threads cost more to start and to leak-check than
# they save.
export LP_NUM_THREADS=${LP_NUM_THREADS:-0}
# Nor its shader cache, whose thread ends as late as the leak check starts.
export MESA_SHADER_CACHE_DISABLE=true
# So it compiles every shader of every test process anew: unoptimised and four
# lanes wide, its code compiles in a fraction of the time and still draws
# the tests' small pictures at once.
export GALLIVM_PERF=${GALLIVM_PERF:-nopt} LP_NATIVE_VECTOR_WIDTH=${LP_NATIVE_VECTOR_WIDTH:-128}
# Window and GL tests need a display; Xvfb gives them one. ctest runs the
# tests in groups; each test's own result follows, from what the groups wrote.
status=0
# Tests that wait (on a peer, a timeout, the physics thread's batch, which
# the frame meets in millisecond sleeps) leave their core idle: more of them
# run than there are cores, the thread tests most of all. Each thread-test
# process may hold a gigabyte or two.
cores=$(nproc)
jobs=$((cores + (cores + 1) / 2))
memory=$(awk '/^MemAvailable:/ {print int($2 / 1048576)}' /proc/meminfo)
threadJobs=$((2 * cores))
[ "$threadJobs" -gt $((memory / 2)) ] && threadJobs=$((memory / 2))
[ "$threadJobs" -lt "$cores" ] && threadJobs=$cores
# The display never resets: by default it does whenever its last client
# leaves, dropping every connection being set up just then, and tests come
# and go on it all the time.
run_ctest() {
  local dir=$1
  shift
  xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" \
    ctest --test-dir "$dir" --output-on-failure --timeout 300 --test-output-truncation middle "$@"
}

step "tests: sanitizers"
rm -rf "$build/test-results"
first=0
run_ctest "$build" -j "$jobs" || first=$?
# LeakSanitizer's own thread can crash while it stops the others at exit,
# after every test of the group passed. Only such groups run once more; a
# group that failed in any other way, alone or beside that crash, does not.
rm -rf "$build/first-run"
if [ "$first" -ne 0 ]; then
  status=$first
  # Kept for the summary at the end: a second run writes over ctest's logs.
  mkdir -p "$build/first-run/Testing"
  cp -r "$build/Testing/Temporary" "$build/first-run/Testing/"
  log="$build/Testing/Temporary/LastTest.log"
  mapfile -t failed < <(cut -d: -f2- "$build/Testing/Temporary/LastTestsFailed.log")
  mapfile -t reruns < <(bash scripts/lsan-reruns.sh "$log")
  if [ ${#reruns[@]} -gt 0 ]; then
    echo "LeakSanitizer itself crashed at the end of ${#reruns[@]} of the ${#failed[@]} failed groups;" \
      "running just them again:"
    printf '  %s\n' "${reruns[@]}"
    pattern=$(printf '%s\n' "${reruns[@]}" | sed 's/[][\.*^$+?(){}|]/\\&/g' | paste -sd'|')
    again=0
    run_ctest "$build" -j "$jobs" -R "^($pattern)\$" || again=$?
    # Every failure was that crash: the second run decides.
    [ ${#reruns[@]} -eq ${#failed[@]} ] && status=$again
  fi
fi
if ! bash scripts/test-results.sh "$build"; then status=1; fi

step "tests: thread tests under ThreadSanitizer"
rm -rf build/tsan/test-results
# Without address-space randomisation: ThreadSanitizer's fixed layout fails
# to start under the large randomisation of some kernels.
tsan=0
TSAN_OPTIONS=${TSAN_OPTIONS:-second_deadlock_stack=1 suppressions=$PWD/cmake/tsan-suppressions.txt} setarch "$(uname -m)" -R \
  xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" \
  ctest --test-dir build/tsan --output-on-failure --timeout 300 --test-output-truncation middle \
  -j "$threadJobs" || tsan=$?
if ! bash scripts/test-results.sh build/tsan; then tsan=1; fi
[ "$tsan" -ne 0 ] && status=$tsan

# What failed comes last, where a reader of a long run's end looks first.
if [ "$status" -ne 0 ]; then
  step "what failed"
  [ "$first" -ne 0 ] && bash scripts/failed-groups.sh "$build/first-run"
  [ "${again:-0}" -ne 0 ] && bash scripts/failed-groups.sh "$build"
  [ "$tsan" -ne 0 ] && bash scripts/failed-groups.sh build/tsan
  for dir in "$build" build/tsan; do
    bash scripts/test-results.sh "$dir" | grep -E '^(Failed|Not run) ' || true
  done
fi
exit "$status"
