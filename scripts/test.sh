#!/usr/bin/env bash
# Installs what is needed, builds with AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs every test; says at the end how long
# it took.
set -euo pipefail
cd "$(dirname "$0")/.."
started=$SECONDS
trap 'took=$((SECONDS - started)); echo "scripts/test.sh took $((took / 60))m$((took % 60))s"' EXIT
bash scripts/setup.sh
build=build/test
# Warnings are errors here, whatever the compiler.
export VELKOR_WERROR=ON
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVELKOR_SANITIZE=ON -DVELKOR_TESTS=ON \
  -DVELKOR_WERROR=ON
cmake --build "$build"
# The optimised build of the programs and benchmarks must stay warning-free
# too; it compiles no tests.
bash scripts/build-release.sh --bench
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export ALSOFT_DRIVERS=null VELKOR_HEADLESS=1
# The software GL driver draws in the calling thread: for the tests' small
# pictures its helper threads cost more to start and to leak-check than
# they save.
export LP_NUM_THREADS=${LP_NUM_THREADS:-0}
# Nor its shader cache, whose thread ends as late as the leak check starts.
export MESA_SHADER_CACHE_DISABLE=true
# Window and GL tests need a display; Xvfb gives them one. ctest runs the
# tests in groups; each test's own result follows, from what the groups wrote.
rm -rf "$build/test-results"
status=0
run_ctest() {
  xvfb-run -a -s "-screen 0 1280x1024x24" \
    ctest --test-dir "$build" --output-on-failure --timeout 300 "$@"
}
run_ctest -j "$(nproc)" || status=$?
# LeakSanitizer's own thread can crash while it stops the others at exit,
# after every test of the group passed; such groups run once more. A test
# that failed fails again in the second run.
log="$build/Testing/Temporary/LastTest.log"
if [ "$status" -ne 0 ] && grep -q "LeakSanitizer has encountered a fatal error" "$log"; then
  echo "LeakSanitizer itself failed in a group: running the failed groups again"
  status=0
  run_ctest --rerun-failed || status=$?
fi
if ! bash scripts/test-results.sh "$build" && [ "$status" -eq 0 ]; then status=1; fi
exit "$status"
