#!/usr/bin/env bash
# What a screen reader finds of the application on a panel (run inside
# with-panel.sh --accessibility): the demo's sample day, its popup opened from
# the tray item, and the accessibility tree walked with pyatspi
# (accessibility-tree.py): the popup's controls, the folding sections, the note
# editor and a meeting alert's panel.
#   accessibility-on-panel.sh path/to/quorvanta_demo
set -u
demo_program=$1
here=$(cd "$(dirname "$0")" && pwd)
export LANG=en_US.UTF-8 LANGUAGE=en
for tool in xdotool dbus-send; do
  command -v "$tool" >/dev/null 2>&1 || { echo "SKIPPED: $tool is not installed (bash scripts/install-deps installs it)"; exit 77; }
done
# The system's Python, where python3-pyatspi is installed (not a Python of the user's own).
python=/usr/bin/python3
[ -x "$python" ] || python=python3
"$python" -c 'import pyatspi' 2>/dev/null ||
  { echo "SKIPPED: python3-pyatspi is not installed (bash scripts/install-deps installs it)"; exit 77; }

out=$(mktemp)
demo="" item="" app=""
fail() {
  echo "FAIL: $*"
  echo "--- the demo's output:"; cat "$out"
  stop
  exit 1
}
stop() {
  [ -n "$demo" ] && kill -TERM "$demo" 2>/dev/null && wait "$demo"
  demo=""
  rm -f "$out"
}
# session_until and session_find_item
. "$(dirname "${BASH_SOURCE[0]}")/../testkit/test-session.sh"
probe() {
  dbus-send --session --print-reply=literal --dest=com.tarvel.quorvanta /E2E "com.tarvel.quorvanta.E2E.$1" ${2:+"$2"} 2>/dev/null
}
signed_in() { probe state | grep -q '"signedIn":true'; }
popup_shown() { probe popupShown | grep -q true; }
note_ready() { probe state | grep -q '"state":"ready"'; }

"$demo_program" >"$out" 2>&1 &
demo=$!
session_until 60 session_find_item || fail "the demo's app registered no tray item"
app=${item#org.kde.StatusNotifierItem-}; app=${app%-1}
session_until 30 signed_in || fail "the demo did not start signed in"
session_until 45 note_ready || fail "the next meeting's note was not written"
# The popup opens under the pointer on this panel: it rests on the tray area, then the panel's click.
xdotool mousemove 1120 12
dbus-send --session --type=method_call --dest="$item" /StatusNotifierItem org.kde.StatusNotifierItem.Activate int32:0 int32:25 \
  || fail "the tray item did not take the click"
session_until 10 popup_shown || fail "the click opened no popup"

"$python" "$here/accessibility-tree.py" "$app"; rc=$?
[ $rc -eq 0 ] || fail "the accessibility tree is not what a screen reader needs"
stop
echo "PASS"
