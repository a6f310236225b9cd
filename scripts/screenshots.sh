#!/usr/bin/env bash
# Takes the README's pictures and the help's from the running program: a throwaway server
# with the demo database, a private Xvfb display, the program logged on from its command
# line, driven by xdotool as a user drives it (menus by their keys, the object list by
# clicks). Each picture is cut to the program's window, scaled down and written as a small
# 8-bit palette PNG: the README's under docs/, one for each window's help page under
# src/core/help/images/ (the help's resource file lists them; see src/core/tessalyhelp.qrc).
# Run it from the project's root after a build, then build again to take the pictures in.
set -euo pipefail
[ -x build/app/tessaly ] || { echo "build/app/tessaly not found: build first (scripts/run.sh builds it)"; exit 2; }
for p in xdotool Xvfb import convert; do
  command -v $p >/dev/null || {
    if [ "$(id -u)" = 0 ]; then apt-get install -y -qq xdotool xvfb imagemagick >/dev/null
    else sudo apt-get install -y -qq xdotool xvfb imagemagick >/dev/null; fi
    break; }
done
mkdir -p docs src/core/help/images
drive=$(mktemp)
cat > "$drive" <<'IN'
set -u
docs=$PWD/docs help=$PWD/src/core/help/images
home=$(mktemp -d); export HOME=$home XDG_CONFIG_HOME=$home/cfg XDG_DATA_HOME=$home/data
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME"
for n in $(seq 70 99); do [ -e /tmp/.X$n-lock ] || { disp=:$n; break; }; done
Xvfb $disp -screen 0 1280x800x24 >/dev/null 2>&1 & xpid=$!
export DISPLAY=$disp; sleep 1
# SQLキャッチ and テーブルアクセス表 read the statement statistics of the database.
PGPASSWORD=$TESSALY_TEST_PGPASSWORD psql -q -h "$TESSALY_TEST_PGHOST" -p "$TESSALY_TEST_PGPORT" \
  -U "$TESSALY_TEST_PGUSER" -d tessaly_demo -c "CREATE EXTENSION IF NOT EXISTS pg_stat_statements" >/dev/null 2>&1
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
# The help's pictures: the frame with the window in front, 720 pixels wide.
hshot() {
  import -window root -crop 1280x800+0+0 +repage /tmp/shot.$$.png
  convert /tmp/shot.$$.png -resize 720x -colors 48 -strip PNG8:"$help/$1.png"
  rm -f /tmp/shot.$$.png
}
# The connection window is the first button of the task bar: a click brings it to the front.
front_conn() { xdotool mousemove 51 757 click 1; sleep 1; }
# NAME STEP...: the window the steps open (a step is a key, or click:X,Y), then closed
# again (a window of the frame through ウィンドウ → 閉じる, a dialog or a window of its own
# by Esc) and the connection window brought to the front for the next one.
closer="alt+w l"
win_shot() {
  local name=$1 step; shift
  for step in "$@"; do
    case $step in
      click:*) xy=${step#click:}; xdotool mousemove ${xy%,*} ${xy#*,} click 1 ;;
      *) xdotool key $step ;;
    esac
    sleep 0.3
  done
  sleep 3
  hshot "$name"
  xdotool key --delay 250 $closer; sleep 1.5
  front_conn
}
dlg_shot() { closer=Escape win_shot "$@"; closer="alt+w l"; }
hshot sql; convert "$docs/table.png" -resize 720x -colors 48 -strip PNG8:"$help/table.png"
xdotool key --delay 250 alt+w l; sleep 1.5    # the SQL window; the table editor stays open
front_conn
hshot connection; cp "$help/connection.png" "$help/main.png"
dlg_shot logon alt+f l
win_shot script alt+v Down Return
# The table and column browser opens at the mouse and hides by its 終了 (Alt+X).
xdotool mousemove 400 300; closer=alt+x win_shot field ctrl+t; closer="alt+w l"
win_shot compare alt+t c
win_shot indexadviser alt+t i
win_shot sqlcatch alt+t t
win_shot crud alt+t a
win_shot loadtest alt+t d
dlg_shot option alt+t p
dlg_shot editoroption alt+t e
dlg_shot scriptoption alt+t s
dlg_shot usercmd alt+t Right m
win_shot userlist alt+a u
win_shot storage alt+a t
win_shot session alt+a s
win_shot lock alt+a l
win_shot server alt+a d
win_shot perform alt+a q
win_shot backup alt+a b
win_shot restore alt+a e
win_shot load alt+a o
dlg_shot support alt+h s
# The new-object buttons of the frame's third tool bar row.
for button in "indexeditor 47" "view 71" "source 95" "trigger 143" "sequence 167" "mview 191" "constraint 215" \
              "rule 239" "aggregate 263"; do
  set -- $button; win_shot $1 click:$2,92
done
# Windows over the selected table of the list: the list's first item (the windows show
# maximized since the SQL window was).
xdotool mousemove 260 164 click 1; sleep 1
win_shot grant alt+o g
win_shot matrix alt+o m
dlg_shot analyze alt+o a
# The SQL window with its designer shown (the SQLビルダ button of its command row).
win_shot designer ctrl+s click:523,127
# The SQL reference is a window of its own without a key that closes it: it comes last.
win_shot template ctrl+j
# The editors opened empty would ask before closing: the program is ended without asking.
kill -9 $app 2>/dev/null; wait $app 2>/dev/null; kill $xpid 2>/dev/null; rm -rf "$home"
IN
scripts/pgtestserver.sh --demo -- bash "$drive" 2>&1 | grep -v '^test server:' || true
rm -f "$drive"
ls -l docs/*.png src/core/help/images/*.png
