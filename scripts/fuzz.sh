#!/usr/bin/env bash
# Builds the fuzz targets with clang++ and runs one: scripts/fuzz.sh <target> [seconds]
# (with a target, only that one and what it links are built).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
  -DCMAKE_CXX_COMPILER=clang++ -DVELKOR_FUZZ=ON -DVELKOR_TESTS=OFF
if [ $# -ge 1 ]; then
  cmake --build build/fuzz --target "$1"
  mkdir -p "build/fuzz/corpus/$1"
  "build/fuzz/fuzz/$1" -max_total_time="${2:-60}" "build/fuzz/corpus/$1"
else
  cmake --build build/fuzz
fi
