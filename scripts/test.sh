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
# The end of a long output is kept: the leak checker's last words and the
# test framework's summary are there.
run_ctest() {
  xvfb-run -a -s "-screen 0 1280x1024x24" \
    ctest --test-dir "$build" --output-on-failure --timeout 300 --test-output-truncation middle "$@"
}
first=0
run_ctest -j "$(nproc)" || first=$?
# LeakSanitizer's own thread can crash while it stops the others at exit,
# after every test of the group passed. Only such groups run once more; a
# group that failed in any other way, alone or beside that crash, does not.
if [ "$first" -ne 0 ]; then
  status=$first
  log="$build/Testing/Temporary/LastTest.log"
  mapfile -t failed < <(cut -d: -f2- "$build/Testing/Temporary/LastTestsFailed.log")
  mapfile -t reruns < <(bash scripts/lsan-reruns.sh "$log")
  if [ ${#reruns[@]} -gt 0 ]; then
    echo "LeakSanitizer itself crashed at the end of ${#reruns[@]} of the ${#failed[@]} failed groups;" \
      "running just them again:"
    printf '  %s\n' "${reruns[@]}"
    pattern=$(printf '%s\n' "${reruns[@]}" | sed 's/[][\.*^$+?(){}|]/\\&/g' | paste -sd'|')
    again=0
    run_ctest -j "$(nproc)" -R "^($pattern)\$" || again=$?
    # Every failure was that crash: the second run decides.
    [ ${#reruns[@]} -eq ${#failed[@]} ] && status=$again
  fi
fi
if ! bash scripts/test-results.sh "$build" && [ "$status" -eq 0 ]; then status=1; fi
exit "$status"
