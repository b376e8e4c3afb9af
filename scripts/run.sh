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
