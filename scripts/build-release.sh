#!/usr/bin/env bash
# Optimised build of the programs (and benchmarks with --bench), without sanitizers.
set -euo pipefail
cd "$(dirname "$0")/.."
bench=OFF
[ "${1:-}" = "--bench" ] && bench=ON
bash scripts/setup.sh "${1:-}"
# VELKOR_WERROR=ON in the environment (the test command sets it) makes
# warnings errors; otherwise the build's own default holds.
werror=()
[ -n "${VELKOR_WERROR:-}" ] && werror=(-DVELKOR_WERROR="$VELKOR_WERROR")
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELKOR_TESTS=OFF -DVELKOR_BENCH=$bench \
  "${werror[@]}"
cmake --build build/release
