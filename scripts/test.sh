#!/usr/bin/env bash
# Installs what is needed, builds with AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
build=build/test
# Warnings are errors here, whatever the compiler.
export VELKOR_WERROR=ON
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVELKOR_SANITIZE=ON -DVELKOR_TESTS=ON \
  -DVELKOR_WERROR=ON
cmake --build "$build"
# The optimised build of the programs must stay warning-free too.
bash scripts/build-release.sh
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export ALSOFT_DRIVERS=null VELKOR_HEADLESS=1
# Window and GL tests need a display; Xvfb gives them one.
xvfb-run -a -s "-screen 0 1280x1024x24" \
  ctest --test-dir "$build" -j "$(nproc)" --output-on-failure --timeout 300
