#!/usr/bin/env bash
# `scripts/run --demo` as a user tries it, on a desktop with a panel (run
# inside tests/desktop/with-panel.sh): the demo's tray item appears, a click
# opens the popup with the sample day's meetings (screenshot demo-popup.png),
# and Quit in the tray menu ends the demo: its home folder is gone, its
# servers no longer answer and no process of it is left. Interrupting the
# demo (Ctrl+C in its terminal) ends it the same way.
#   demo-on-panel.sh <source folder> <build folder>
set -u
src=$1
export BUILD_DIR=$2
# A user's desktop has a language: English here.
export LANG=en_US.UTF-8 LANGUAGE=en
shots=${QV_SCREENSHOT_DIR:-$BUILD_DIR/screenshots}
for tool in xdotool import dbus-send; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "SKIPPED: $tool is not installed (bash scripts/install-deps installs it)"
    exit 77
  fi
done
mkdir -p "$shots"
out=$(mktemp)
demo="" app="" item="" home="" ports=""

fail() {
  echo "FAIL: $*"
  echo "--- the demo's output:"; cat "$out"
  [ -n "$home" ] && [ -f "$home/app.log" ] && { echo "--- the app's log (tail):"; tail -20 "$home/app.log"; }
  [ -n "$demo" ] && kill -TERM "$demo" 2>/dev/null && wait "$demo"
  rm -f "$out"
  exit 1
}
# session_until and session_find_item
. "$(dirname "${BASH_SOURCE[0]}")/../testkit/test-session.sh"
probe() { # probe METHOD [ARGUMENT]: the answer of the app's test probe (on the connection that owns the app's name)
  dbus-send --session --print-reply=literal --dest=com.tarvel.quorvanta /E2E "com.tarvel.quorvanta.E2E.$1" ${2:+"$2"} 2>/dev/null
}
popup_shown() { probe popupShown | grep -q true; }
row_shown() { probe widget "string:$1" | grep -q '"visible":true'; }
signed_in() { probe state | grep -q '"signedIn":true'; }
answers() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }
ended() { ! kill -0 "$demo" 2>/dev/null; }

start_demo() {
  : > "$out"
  bash "$src/scripts/run" --demo > "$out" 2>&1 &
  demo=$!
  session_until 120 grep -q 'removed when the demo ends: ' "$out" || fail "the demo did not start"
  home=$(sed -n 's/.*removed when the demo ends: //p' "$out")
  ports=$(grep 'Servers: ' "$out" | grep -o '127\.0\.0\.1:[0-9]*' | cut -d: -f2 | tr '\n' ' ')
  [ -d "$home" ] || fail "the demo's home $home does not exist"
  [ -n "$ports" ] || fail "the demo named no servers"
  session_until 30 session_find_item || fail "the demo's app registered no tray item"
  app=${item#org.kde.StatusNotifierItem-}; app=${app%-1}
}

# Everything of the demo is gone once it ended.
check_gone() {
  wait "$demo"; local rc=$?
  [ $rc -eq 0 ] || fail "the demo exited with $rc"
  [ ! -e "$home" ] || fail "the demo's home $home is left"
  ! kill -0 "$app" 2>/dev/null || fail "the demo's app (pid $app) is still running"
  for port in $ports; do
    ! answers "$port" || fail "a demo server still answers on port $port"
  done
  grep -q 'Demo ended' "$out" || fail "the demo did not say it ended"
}

# 1. The tray item, the popup with the day, Quit.
start_demo
session_until 30 signed_in || fail "the demo did not start signed in: $(probe state)"
# The popup opens under the pointer on this panel: it rests on the tray area, then the panel's click.
xdotool mousemove 1120 12
dbus-send --session --type=method_call --dest="$item" /StatusNotifierItem org.kde.StatusNotifierItem.Activate int32:0 int32:25 \
  || fail "the tray item did not take the click"
session_until 10 popup_shown || fail "the click opened no popup"
for title in "Product sync" "Design review with Dana" "Customer visit: Northwind"; do
  session_until 30 row_shown "$title" || fail "the popup shows no \"$title\": $(probe widget "string:$title")"
done
session_until 5 bash -c "dbus-send --session --print-reply=literal --dest=com.tarvel.quorvanta /E2E com.tarvel.quorvanta.E2E.widget string:popupHost | grep -q '\"exposed\":true'"
import -window root "$shots/demo-popup.png"
xdotool key Escape
# The tray menu's last row, Quit Quorvanta.
dbus-send --session --type=method_call --dest="$item" /MenuBar \
  com.canonical.dbusmenu.Event int32:6 string:clicked variant:int32:0 uint32:0 || fail "the tray menu did not answer"
session_until 30 ended || fail "Quit did not end the demo"
check_gone

# 2. Ctrl+C in the demo's terminal.
start_demo
kill -INT "$demo"
session_until 30 ended || fail "Ctrl+C did not end the demo"
check_gone

rm -f "$out"
echo "PASS"
