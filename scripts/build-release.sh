#!/usr/bin/env bash
# Optimised build of the programs (and benchmarks with --bench), without sanitizers.
set -euo pipefail
cd "$(dirname "$0")/.."
bench=OFF
[ "${1:-}" = "--bench" ] && bench=ON
bash scripts/setup.sh "${1:-}"
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELKOR_TESTS=OFF -DVELKOR_BENCH=$bench
cmake --build build/release
