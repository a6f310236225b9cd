#!/usr/bin/env bash
# Takes the README's pictures from the running program: a throwaway server with the demo
# database, a private Xvfb display, the program logged on from its command line, driven by
# xdotool. Each picture is cut to the program's window, scaled down and written as a small
# 8-bit palette PNG under docs/. Run it from the project's root after a build.
set -euo pipefail
[ -x build/app/tessaly ] || { echo "build/app/tessaly not found: build first (scripts/run.sh builds it)"; exit 2; }
for p in xdotool Xvfb import convert; do
  command -v $p >/dev/null || {
    if [ "$(id -u)" = 0 ]; then apt-get install -y -qq xdotool xvfb imagemagick >/dev/null
    else sudo apt-get install -y -qq xdotool xvfb imagemagick >/dev/null; fi
    break; }
done
mkdir -p docs
drive=$(mktemp)
cat > "$drive" <<'IN'
set -u
docs=$PWD/docs
home=$(mktemp -d); export HOME=$home XDG_CONFIG_HOME=$home/cfg XDG_DATA_HOME=$home/data
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME"
for n in $(seq 70 99); do [ -e /tmp/.X$n-lock ] || { disp=:$n; break; }; done
Xvfb $disp -screen 0 1280x800x24 >/dev/null 2>&1 & xpid=$!
export DISPLAY=$disp; sleep 1
build/app/tessaly "/U=$TESSALY_TEST_PGUSER" "/PS=$TESSALY_TEST_PGPASSWORD" "/H=$TESSALY_TEST_PGHOST" \
  "/P=$TESSALY_TEST_PGPORT" "/D=tessaly_demo" >/dev/null 2>&1 & app=$!
for i in $(seq 1 60); do xdotool search --pid $app --onlyvisible >/dev/null 2>&1 && break; sleep 0.5; done
sleep 2
win=$(xdotool search --pid $app --onlyvisible 2>/dev/null | head -1)
xdotool windowmove $win 0 0 windowsize $win 1280 800; xdotool windowactivate --sync $win 2>/dev/null || true
sleep 1
# NAME: the window as it stands, scaled to 960 pixels wide, 64 colours.
shot() {
  import -window root -crop 1280x800+0+0 +repage /tmp/shot.$$.png
  convert /tmp/shot.$$.png -resize 960x -colors 64 -strip PNG8:"$docs/$1.png"
  rm -f /tmp/shot.$$.png
}
# The tree's TABLE node of the schema public, then the SQL window from the tool bar.
xdotool mousemove 108 281 click 1; sleep 2
shot connection
# The first table of the list in its editor.
xdotool mousemove 273 191 click --repeat 2 --delay 80 1; sleep 3
shot table
xdotool mousemove 21 64 click 1; sleep 2
# The SQL window opens below the others: its title bar's double click gives it the whole area.
xdotool mousemove 333 585 click --repeat 2 --delay 80 1; sleep 1
xdotool type --delay 20 "select * from pg_tables order by 1, 2"; sleep 0.5
xdotool mousemove 43 131 click 1; sleep 3
shot sql
kill $app 2>/dev/null; wait $app 2>/dev/null; kill $xpid 2>/dev/null; rm -rf "$home"
IN
scripts/pgtestserver.sh --demo -- bash "$drive" 2>&1 | grep -v '^test server:' || true
rm -f "$drive"
ls -l docs/*.png
