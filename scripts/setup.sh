#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the programs need.
# Idempotent and quick when everything is already there.
set -euo pipefail

PACKAGES=(
  build-essential g++ cmake ninja-build ccache mold pkg-config git
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  clang clang-format python3
  libjpeg-dev libcurl4-openssl-dev libenet-dev
  libsdl2-dev libx11-dev libgl-dev libglu1-mesa-dev libfreetype-dev fonts-dejavu-core
  libopenal-dev libbullet-dev libwxgtk3.2-dev
  xvfb xauth xdotool lua5.4 imagemagick
  libglm-dev libnova-dev
)
# Peers that only the benchmarks measure against.
BENCH_PACKAGES=(
  luajit libassimp-dev libmeshoptimizer-dev libjpeg-turbo-progs libinih-dev gzip
)
# What loads the machine for scripts/test-under-load.sh.
LOAD_PACKAGES=(stress-ng)
for arg in "$@"; do
  case "$arg" in
    --bench) PACKAGES+=("${BENCH_PACKAGES[@]}") ;;
    --load) PACKAGES+=("${LOAD_PACKAGES[@]}") ;;
  esac
done

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  echo "Installing: ${missing[*]}"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
