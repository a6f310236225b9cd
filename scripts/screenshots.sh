#!/usr/bin/env bash
# Takes the README's pictures and the help's from the running program: a throwaway server
# with the demo database, a private Xvfb display, the program logged on from its command
# line, driven by xdotool as a user drives it (menus by their keys, the object list and
# the windows' pages by keys where they have them). Each picture is cut to the program's
# window, scaled down and written as a small 8-bit palette PNG: the README's under docs/,
# one for each window's help page under src/core/help/images/ (the help's resource file
# lists them; see src/core/tessalyhelp.qrc).
#
#   scripts/screenshots.sh [NAME...]
#
# The program is build/app/tessaly, or the one TESSALY_PROGRAM names (a build elsewhere).
#
# With NAMEs (help pictures such as "grep" or "role") only those are taken again. Every
# window is awaited by its caption before its picture is taken: a window that does not
# appear ends the run with the windows shown instead and a picture of the screen, so a
# changed menu or layout never leaves a picture of the wrong window behind.
# Run it from the project's root after a build, then build again to take the pictures in.
set -euo pipefail
export TESSALY_PROGRAM=${TESSALY_PROGRAM:-build/app/tessaly}
[ -x "$TESSALY_PROGRAM" ] || { echo "$TESSALY_PROGRAM not found: build first (scripts/run.sh builds it)"; exit 2; }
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
docs=$PWD/docs help=$PWD/src/core/help/images failshot=$PWD/build/screenshots-failed.png
only=" $* "
home=$(mktemp -d); export HOME=$home XDG_CONFIG_HOME=$home/cfg XDG_DATA_HOME=$home/data
mkdir -p "$XDG_CONFIG_HOME/Tannerfield" "$XDG_DATA_HOME"
# The connection window starts maximized, so every window opened over it is maximized and
# its caption shows in the frame's title; editors show their DDL before running it and
# keep the execution window open afterwards.
cat > "$XDG_CONFIG_HOME/Tannerfield/KVQ22R.reg" <<'REG'
TESSALY-SETTINGS 1
[Software\Tannerfield\KVQ22R]
"ShowDDL"=dword:00000001
"CloseDDL"=dword:00000000
[Software\Tannerfield\KVQ22R\GUI\OBJECT]
"WindowState"=dword:00000002
; end
REG
for n in $(seq 70 99); do [ -e /tmp/.X$n-lock ] || { disp=:$n; break; }; done
Xvfb $disp -screen 0 1280x800x24 >/dev/null 2>&1 & xpid=$!
export DISPLAY=$disp; sleep 1
app=
finish() { [ -n "$app" ] && kill -9 $app 2>/dev/null; wait $app 2>/dev/null; kill $xpid 2>/dev/null; rm -rf "$home"; }
trap finish EXIT
fail() {
  echo "screenshots: $*" >&2
  import -window root "$failshot" 2>/dev/null && echo "screenshots: the screen then: $failshot" >&2
  exit 1
}
"$TESSALY_PROGRAM" "/U=$TESSALY_TEST_PGUSER" "/PS=$TESSALY_TEST_PGPASSWORD" "/H=$TESSALY_TEST_PGHOST" \
  "/P=$TESSALY_TEST_PGPORT" "/D=tessaly_demo" >/dev/null 2>&1 & app=$!
frame_title="Tessaly for Postgres"
win=
for i in $(seq 1 60); do
  win=$(xdotool search --pid $app --onlyvisible --name "^$frame_title" 2>/dev/null | head -1)
  [ -n "$win" ] && break; sleep 0.5
done
[ -n "$win" ] || fail "the program's window did not appear"
xdotool windowmove $win 0 0 windowsize $win 1280 800

# The program's windows now shown, one "id caption" a line.
windows() {
  local w
  for w in $(xdotool search --pid $app --onlyvisible --name '' 2>/dev/null); do
    echo "$w $(xdotool getwindowname $w 2>/dev/null)"
  done
}
# Waits until the window captioned CAPTION... is in front (a window of the frame, whose
# caption the frame's title carries while it is maximized, or a window of its own) and
# gives it the keys; the run ends when it does not come.
expect() {
  local text=$1 i id name
  for i in $(seq 1 60); do
    kill -0 $app 2>/dev/null || fail "the program ended while \"$text\" was awaited"
    while read -r id name; do
      case "$name" in
        "$frame_title - [$text"*) shown=$win; xdotool windowfocus $id 2>/dev/null; return 0 ;;
        "$text"*) if [ "$id" != "$win" ]; then shown=$id; xdotool windowfocus $id 2>/dev/null; sleep 0.3; return 0; fi ;;
      esac
    done < <(windows)
    sleep 0.25
  done
  fail "\"$text\" did not appear; shown: $(windows | cut -d' ' -f2- | grep . | paste -sd'|')"
}
# A point of the window captioned CAPTION..., from the window's own position.
point_in() {
  local text=$1 x=$2 y=$3 id name
  while read -r id name; do
    case "$name" in "$text"*) eval "$(xdotool getwindowgeometry --shell $id)"; echo $((X + x)) $((Y + y)); return ;; esac
  done < <(windows)
  fail "no window \"$text\" to click in"
}
# STEP...: a key (xdotool's names), type:TEXT, click:X,Y and dclick:X,Y (a point of the
# frame), clickin:CAPTION@X,Y (a point of that window), objects:SCHEMA,KIND (below),
# wait:SECONDS, expect:CAPTION.
steps() {
  local step xy where what
  for step in "$@"; do
    case $step in
      click:*) xy=${step#click:}; xdotool mousemove ${xy%,*} ${xy#*,} click 1 ;;
      dclick:*) xy=${step#dclick:}; xdotool mousemove ${xy%,*} ${xy#*,} click --repeat 2 --delay 80 1 ;;
      clickin:*) where=${step#clickin:}; xy=${where#*@}
                 xdotool mousemove $(point_in "${where%@*}" ${xy%,*} ${xy#*,}) click 1 ;;
      objects:*) what=${step#objects:}; objects ${what%,*} ${what#*,} ;;
      type:*) xdotool type --delay 20 "${step#type:}" ;;
      wait:*) sleep ${step#wait:} ;;
      expect:*) expect "${step#expect:}" ;;
      *) xdotool key $step ;;
    esac
    sleep 0.3
  done
}
# The connection window in front with the keys, by its task-bar button (the first, at the
# frame's foot): Alt+W would press a window's own (W) button, such as the table editor's
# 生成(W), rather than open the Window menu.
front_conn() { xdotool windowfocus $win; steps click:50,759; expect オブジェクトリスト; sleep 0.5; }
# The objects of a kind ("TABLE", "FUNCTION") of a schema in the list, the first selected.
objects() {
  steps click:110,167 Home type:$1 wait:1 plus wait:0.5 type:$2 wait:2 click:280,167
}
wanted() { [ "$only" = "  " ] || [[ "$only" == *" $1 "* ]]; }
# NAME: the window as it stands, scaled to 960 pixels wide, 64 colours.
shot() {
  import -window root -crop 1280x800+0+0 +repage /tmp/shot.$$.png
  convert /tmp/shot.$$.png -resize 960x -colors 64 -strip PNG8:"$docs/$1.png"
  rm -f /tmp/shot.$$.png
}
# The help's pictures, cut to the window they show and kept readable: a window of its own
# (a dialog) at its own size; a window of the frame, which the settings above maximize, as
# the frame's work area below the tool bars and above the workspace, at 4/5 of its size.
shown=
mdi_area=1280x545+0+110
hshot() {
  local crop=$mdi_area scale=1024x
  if [ -n "$shown" ] && [ "$shown" != "$win" ]; then
    eval "$(xdotool getwindowgeometry --shell $shown)"
    crop=${WIDTH}x${HEIGHT}+${X}+${Y} scale=100%
  fi
  import -window root -crop "$crop" +repage /tmp/shot.$$.png
  convert /tmp/shot.$$.png -resize $scale -colors 64 -strip PNG8:"$help/$1.png"
  rm -f /tmp/shot.$$.png
}
# NAME CAPTION STEP...: the window the steps open, awaited by its caption, then closed
# again (a window of the frame through ウィンドウ → 閉じる, one of its own by $closer) and
# the connection window brought to the front for the next one.
closer="alt+w l"
win_shot() {
  local name=$1 caption=$2; shift 2
  wanted $name || return 0
  echo "screenshots: $name" >&2
  front_conn
  steps "$@"
  expect "$caption"
  sleep 2.5
  hshot "$name"
  steps $closer
  sleep 1
}
dlg_shot() { closer=Escape win_shot "$@"; closer="alt+w l"; }

front_conn
# The README's: the tables of the schema sales, the first in its editor, a query's result.
# The help's pages of these windows take the same pictures, cut to the window; the frame's
# page takes the whole frame.
if wanted README; then
  objects sales TABLE
  shot connection; shown=$win; hshot connection
  cp "$docs/connection.png" "$help/main.png"
  steps Return expect:"TABLE - sales.customer" wait:2.5
  shot table; hshot table
  steps ctrl+s expect:"SQL 実行" wait:1
  steps type:"select c.name, o.ordered_on, o.amount from sales.orders o join sales.customer c using (customer_id) order by 2"
  steps alt+o e wait:3
  shot sql; hshot sql
  steps alt+w l wait:1    # the SQL window; the table editor stays open
fi
dlg_shot logon ログオン alt+f l
win_shot script スクリプト実行 alt+v Down Return
# The table and column browser opens at the mouse and hides by its 終了 (Alt+X).
xdotool mousemove 400 300; closer=alt+x win_shot field 表・列 ctrl+t; closer="alt+w l"
win_shot compare オブジェクト比較 alt+t c
win_shot indexadviser インデックスアドバイザ alt+t i
win_shot sqlcatch SQLキャッチ alt+t t
win_shot crud テーブルアクセス表 alt+t a
win_shot loadtest DB負荷テスト alt+t d
dlg_shot option オプション alt+t p
dlg_shot editoroption エディタオプション alt+t e
dlg_shot scriptoption スクリプト出力オプション alt+t s
dlg_shot usercmd ユーザー定義コマンド alt+t Right m
win_shot userlist ユーザー情報 alt+a u
win_shot storage テーブルスペース情報 alt+a t
win_shot session セッション情報 alt+a s
win_shot lock ロック情報 alt+a l
win_shot server サーバ情報 alt+a d
win_shot perform パフォーマンス情報 alt+a q
win_shot backup バックアップ alt+a b
win_shot restore リストア alt+a e
win_shot load ロード alt+a o
dlg_shot support サポート情報 alt+h s
# The new-object buttons of the frame's third tool bar row.
for button in "indexeditor 47 INDEX" "view 71 VIEW" "source 95 FUNCTION" "trigger 143 TRIGGER" \
              "sequence 167 SEQUENCE" "mview 191 MATERIALIZED" "constraint 215 CONSTRAINT" \
              "rule 239 RULE" "aggregate 263 AGGREGATE"; do
  set -- $button; win_shot $1 $3 click:$2,92
done
# The editors of users, schemas and tablespaces from their lists (the row's double click).
win_shot role "USER - tessaly" alt+a u expect:ユーザー情報 click:50,209 Return
win_shot schema "SCHEMA - sales" alt+a u expect:ユーザー情報 click:217,164 wait:1 click:50,209 type:sales wait:1 Return
win_shot tablespace "TABLESPACE - pg_default" alt+a t expect:テーブルスペース情報 click:50,226 Return
# Windows over the selected objects of the list.
win_shot grant 権限付与 objects:sales,TABLE alt+o g
win_shot matrix マトリックス表 objects:sales,TABLE alt+o m
dlg_shot analyze 統計情報 objects:sales,TABLE alt+o a
win_shot comment コメントチェック objects:sales,FUNCTION Down alt+o o
win_shot execproc ストアドプログラム実行 objects:sales,FUNCTION Down alt+o e
# The debugger asks before it stops.
closer="alt+x wait:1 expect:Tessaly alt+y" win_shot debug デバッグ実行 objects:sales,FUNCTION Down alt+o e \
  expect:ストアドプログラム実行 alt+d
closer="alt+w l"
# The full-text search from the GREP button beside the list's search box.
dlg_shot grep GREP objects:sales,FUNCTION click:1267,121 expect:GREP type:amount
dlg_shot print 印刷 objects:sales,TABLE alt+o p
dlg_shot preview 印刷プレビュー objects:sales,TABLE alt+o p expect:印刷 clickin:印刷@357,509
dlg_shot reportdef レポート定義 objects:sales,TABLE alt+t Down Right r
closer="Escape expect:スクリプト出力 Escape" win_shot nametable スクリプト名テーブル objects:sales,TABLE alt+o s expect:スクリプト出力 \
  clickin:スクリプト出力@211,143 type:public.script_names clickin:スクリプト出力@394,143
closer="alt+w l"
# The table editor's own windows and pages; the editor closes by its 終了(X), since its
# 生成(W) takes Alt+W.
closer=alt+x
win_shot editor "TABLE - sales.customer" objects:sales,TABLE Return expect:"TABLE - sales.customer" click:101,163
win_shot policy "TABLE - sales.customer" objects:sales,TABLE Return expect:"TABLE - sales.customer" click:413,163
closer="alt+x expect:TABLE alt+x" win_shot datagen データ生成ツール objects:sales,TABLE Return \
  expect:"TABLE - sales.customer" click:121,128
closer="alt+w l"
# A new sequence created: the DDL first, then the execution window.
dlg_shot ddlpreview "public.receipt_no のコンパイル" click:167,92 expect:SEQUENCE type:receipt_no alt+o c
closer=alt+x win_shot ddlexec スクリプト実行 click:167,92 expect:SEQUENCE type:receipt_no2 alt+o c \
  expect:"public.receipt_no2 のコンパイル" alt+e
closer="alt+w l"
# A result's large value and its spreadsheet output.
lobquery="select id, decode('0123456789abcdef', 'hex') as data, repeat('長いテキスト', 50) as body from generate_series(1, 3) as id"
dlg_shot lob 値の入力 ctrl+s expect:"SQL 実行" type:"$lobquery" alt+o e wait:2 dclick:155,337
dlg_shot xlssql "EXCEL出力" ctrl+s expect:"SQL 実行" type:"$lobquery" alt+o e wait:2 click:17,363
# The SQL window with its designer shown (the SQLビルダ button of its command row).
win_shot designer "SQL 実行" ctrl+s expect:"SQL 実行" click:523,127
# The SQL reference is a window of its own without a key that closes it: it comes last.
win_shot template "SQL リファレンス" ctrl+j
true
IN
scripts/pgtestserver.sh --demo -- bash "$drive" "$@" 2>&1 | grep -v '^test server:'
status=${PIPESTATUS[0]}
rm -f "$drive"
[ $status = 0 ] || { echo "screenshots: failed, pictures left as they were taken so far" >&2; exit $status; }
ls -l docs/*.png src/core/help/images/*.png
