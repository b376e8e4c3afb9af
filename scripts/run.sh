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
  {
    echo "output $work/demo-transcript.txt"
    frame=20
    for key in F2 F3 F4 F5 F6 F7 F8 F1; do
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
  echo "Its HUD in the last frame:"
  last=$(grep '^hud ' "$work/demo-transcript.txt" | tail -1 | cut -d' ' -f2)
  grep "^hud $last " "$work/demo-transcript.txt" | cut -d' ' -f3- | sed 's/^/  /'
  echo "A picture of its view: $work/pandel-oval.bmp"
fi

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
