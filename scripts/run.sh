#!/usr/bin/env bash
# Installs what is needed, builds the programs and runs the main job on the
# bundled sample data.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build-release.sh
echo
echo "Programs built in build/release/bin:"
ls -1 build/release/bin 2>/dev/null || echo "  (none yet: the libraries are built, no program has landed)"
