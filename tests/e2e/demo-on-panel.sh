#!/usr/bin/env bash
# `scripts/run --demo` as a user tries it, on a desktop with a panel (run
# inside tests/desktop/with-panel.sh): the demo's tray item appears, a click
# opens the popup with the sample day's meetings (screenshot demo-popup.png),
# and Quit in the tray menu ends the demo: its home folder is gone, its
# servers no longer answer and no process of it is left. Interrupting the
# demo (Ctrl+C in its terminal) ends it the same way. Choosing Korean in
# Settings → General and "Restart Now" brings the app back in Korean, with
# the demo's home and servers; Quit in the new app's menu then ends the demo.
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

# 3. Settings → General → 한국어 → "Restart Now": the app comes back in Korean, the demo goes on.
start_demo
first=$app
probe openSettings
dbus-send --session --print-reply=literal --dest=com.tarvel.quorvanta /E2E com.tarvel.quorvanta.E2E.setDefault \
  string:AppleLanguages string:ko >/dev/null || fail "the app did not take the language"
probe click string:restartNow | grep -q true || fail "Settings has no Restart Now button: $(probe windows)"
session_until 30 bash -c "! kill -0 $first 2>/dev/null" || fail "Restart Now did not end the app (pid $first)"
other_item() { session_find_item && [ "$item" != "org.kde.StatusNotifierItem-$first-1" ]; }
session_until 30 other_item || fail "no app came back after Restart Now"
app=${item#org.kde.StatusNotifierItem-}; app=${app%-1}
[ "$app" != "$first" ] || fail "the tray item is still the first app's"
! ended || fail "the demo ended at the app's restart"
[ -d "$home" ] || fail "the demo's home $home is gone after the app's restart"
for port in $ports; do
  answers "$port" || fail "the demo's server on port $port is gone after the app's restart"
done
session_until 30 signed_in || fail "the restarted app is not signed in: $(probe state)"
probe openSettings
session_until 10 bash -c "dbus-send --session --print-reply=literal --dest=com.tarvel.quorvanta /E2E com.tarvel.quorvanta.E2E.widget string:restartNow | grep -q '지금 다시 시작'" \
  || fail "the restarted app is not in Korean: $(probe widget string:restartNow)"
dbus-send --session --type=method_call --dest="$item" /MenuBar \
  com.canonical.dbusmenu.Event int32:6 string:clicked variant:int32:0 uint32:0 || fail "the restarted app's tray menu did not answer"
session_until 30 ended || fail "Quit in the restarted app did not end the demo"
check_gone

rm -f "$out"
echo "PASS"
