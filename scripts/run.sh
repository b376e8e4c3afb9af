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

# pandel: the track editor on the sample oval, in a copy of the data tree so
# that the checkout stays as it is. With a display it opens its window (quit
# with Shift+Q); without one it runs on a virtual display from a script that
# switches through its eight modes, saves a picture of its view and quits.
echo
echo "=== pandel: the track editor on the sample oval"
work=$top/build/pandel-demo
if [ -e "$work" ]; then
  echo "Laying $work afresh: the copy of the data tree made by an earlier run,"
  echo "with any change made in it, is replaced."
else
  echo "Laying $work: a copy of the data tree to edit."
fi
rm -rf "$work"
mkdir -p "$work"
cp -r "$top/data" "$top/velkor.ini" "$top/server.ini" "$work/"
cat > "$work/pandel.ini" <<'INI'
settings
{
  auto_load=1
  transform=0 120 260 30 0 0 50
}
track
{
  lasttrack=oval
}
INI
if [ -n "${DISPLAY:-}" ] && [ "${VELKOR_HEADLESS:-0}" != 1 ]; then
  echo "(the editor's window: F1..F8 switch its modes, Shift+Q quits)"
  (cd "$work" && "$bin/pandel")
else
  script=$work/demo-script.txt
  keys=(F2 F3 F4 F5 F6 F7 F8 F1)
  {
    echo "output $work/demo-transcript.txt"
    frame=20
    for key in "${keys[@]}"; do
      echo "at $frame key $key"
      frame=$((frame + 5))
    done
    echo "at $frame picture $work/pandel-oval.bmp"
    echo "at $((frame + 1)) key Shift+Q"
  } > "$script"
  (cd "$work" && VELKOR_TEST_SCRIPT="$script" ALSOFT_DRIVERS=null \
     xvfb-run -a -s "-screen 0 1280x1024x24" "$bin/pandel" > "$work/pandel-output.txt" 2>&1)
  echo "pandel started on the sample oval, switched through its eight modes and quit"
  echo "(what it printed: $work/pandel-output.txt)."
  # Each mode's own HUD lines (below the view's), from the frame before the
  # next key.
  echo "Its HUD in each mode:"
  frame=24
  for key in "${keys[@]}"; do
    echo "  $key:"
    grep "^hud $frame " "$work/demo-transcript.txt" | cut -d' ' -f3- | sed -n '8,$p' | sed 's/^/    /'
    frame=$((frame + 5))
  done
  echo "A picture of its view: $work/pandel-oval.bmp"
fi

# ormund: repair and optimise a copy of the sample model, with no display.
echo
echo "=== ormund: repairing a copy of data/models/box.dof"
work=$top/build/ormund-demo
rm -rf "$work"
mkdir -p "$work"
cp "$top/data/models/box.dof" "$work/box.dof"
(cd "$work" && env -u DISPLAY "$bin/ormund" box.dof)
ls -l "$top/data/models/box.dof" "$work/box.dof"

# sendrik: listen on a free local port in text mode with its log, replay the
# sample datagrams to it, then show what it logged.
echo
echo "=== sendrik: printing the sample datagrams sent to it on 127.0.0.1"
work=$top/build/sendrik-demo
rm -rf "$work"
mkdir -p "$work"
(cd "$work" && exec "$bin/sendrik" 0 0 1 > sendrik-output.txt 2>&1) & pid=$!
port=
for _ in $(seq 100); do
  port=$(sed -n 's/^Opening UDP server at port \([0-9]*\)$/\1/p' "$work/sendrik-output.txt" 2>/dev/null)
  [ -n "$port" ] && break
  sleep 0.1
done
if [ -z "$port" ]; then
  kill "$pid" 2>/dev/null || true
  echo "sendrik did not start listening:"
  cat "$work/sendrik-output.txt"
  exit 1
fi
echo "(listening on port $port)"
while IFS= read -r line; do
  printf '%s' "$line" > "/dev/udp/127.0.0.1/$port"
  sleep 0.1
done < "$top/utils/sendrik/tests/data/sample_datagrams.txt"
sent=$(wc -l < "$top/utils/sendrik/tests/data/sample_datagrams.txt")
for _ in $(seq 50); do
  [ "$(cat "$work/sendriklog.txt" 2>/dev/null | wc -l)" -ge "$sent" ] && break
  sleep 0.1
done
kill "$pid"; wait "$pid" 2>/dev/null || true
echo "--- what it printed:"
grep -v '^QNSocket:\|application start' "$work/sendrik-output.txt" || true
echo "--- its log, $work/sendriklog.txt:"
cat "$work/sendriklog.txt"

# halmo: pack the sample folder into an archive and list what it made.
echo
echo "=== halmo: packing data/sample into build/sample.ar"
rm -f "$top/build/sample.ar"
(cd "$top/data/sample" && "$bin/halmo" "$top/build/sample.ar" '*')
echo
echo "Archive made by halmo:"
ls -l "$top/build/sample.ar"
