#!/usr/bin/env bash
# Installs what is needed, builds the programs and runs the main job on the
# bundled sample data.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build-release.sh
top=$PWD
bin=$top/build/release/bin

echo
echo "Programs built in build/release/bin:"
ls -1 "$bin"

# ormund: repair and optimise a copy of the sample model, with no display.
echo
echo "=== ormund: repairing a copy of data/models/box.dof"
work=$(mktemp -d)
cp "$top/data/models/box.dof" "$work/box.dof"
(cd "$work" && env -u DISPLAY "$bin/ormund" box.dof)
ls -l "$top/data/models/box.dof" "$work/box.dof"
rm -rf "$work"

# sendrik: listen on a local port in text mode with its log, replay the
# sample datagrams to it, then show what it logged.
echo
echo "=== sendrik: printing the sample datagrams sent to 127.0.0.1:27100"
work=$(mktemp -d)
port=27100
(cd "$work" && exec "$bin/sendrik" "$port" 0 1) & pid=$!
sleep 1
while IFS= read -r line; do
  printf '%s' "$line" > "/dev/udp/127.0.0.1/$port"
  sleep 0.1
done < "$top/utils/sendrik/tests/data/sample_datagrams.txt"
sleep 0.5
kill "$pid"; wait "$pid" 2>/dev/null || true
echo "--- sendriklog.txt:"
cat "$work/sendriklog.txt"
rm -rf "$work"

# halmo: pack the sample folder into an archive and list what it made.
echo
echo "=== halmo: packing data/sample into build/sample.ar"
rm -f "$top/build/sample.ar"
(cd "$top/data/sample" && "$bin/halmo" "$top/build/sample.ar" '*')
echo
echo "Archive made by halmo:"
ls -l "$top/build/sample.ar"
