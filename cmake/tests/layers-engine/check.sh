#!/usr/bin/env bash
# The tree's own table of layers against a small engine tree in a temporary
# folder: the network including a header of the controls fails the check,
# naming the source and both folders; the network including the track, and
# the scripting including the car, pass.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../.." && pwd)
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT

write() { mkdir -p "$(dirname "$tree/$1")"; printf '%s\n' "$2" >"$tree/$1"; }
write engine/core/rcore.h '#pragma once'
write engine/car/rcar.h '#include "engine/core/rcore.h"'
write engine/track/rtrack.h '#include "engine/car/rcar.h"'
write engine/controls/devices/rcontrol.h '#include "engine/track/rtrack.h"'
write engine/network/rnetwork.cpp '#include "engine/track/rtrack.h"'
write engine/scripting/rscript.cpp '#include "engine/car/rcar.h"'

check() { "${CMAKE:-cmake}" -DROOT="$tree" -DLAYERS="$root/cmake/layers.txt" -P "$root/cmake/check_layers.cmake" 2>&1; }

if ! out=$(check); then
  printf 'a tree within the layers failed the check:\n%s\n' "$out"
  exit 1
fi
write engine/network/rnetcontrols.cpp '#include "engine/controls/devices/rcontrol.h"'
if out=$(check); then
  printf 'the network including the controls passed the check:\n%s\n' "$out"
  exit 1
fi
want="engine/network/rnetcontrols.cpp: includes engine/controls/devices/rcontrol.h of engine/controls/devices, which engine/network may not use"
if ! grep -qF "$want" <<<"$out" || grep -q "rnetwork.cpp\|rscript.cpp" <<<"$out"; then
  printf 'the check said:\n%s\nexpected only:\n%s\n' "$out" "$want"
  exit 1
fi
echo "the network may not include the controls; its allowed includes pass"
