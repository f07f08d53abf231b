#!/usr/bin/env bash
# The application on a panel (run inside with-panel.sh): its tray item
# registers, a second start opens the first one's popup and exits 0, and the
# tray menu's Quit ends it cleanly.
#   app-on-panel.sh path/to/quorvanta
set -u
. "$(dirname "$0")/window-search.sh"
app=$1
fail() { echo "FAIL: $*"; [ -n "${pid:-}" ] && kill "$pid" 2>/dev/null; exit 1; }
poll() { # poll SECONDS COMMAND...: until COMMAND succeeds
  local deadline=$((SECONDS + $1)); shift
  until "$@"; do [ $SECONDS -ge $deadline ] && return 1; sleep 0.1; done
}
registered() {
  dbus-send --session --print-reply --dest=org.kde.StatusNotifierWatcher /StatusNotifierWatcher \
    org.freedesktop.DBus.Properties.Get string:org.kde.StatusNotifierWatcher string:RegisteredStatusNotifierItems \
    2>/dev/null | grep -q "org.kde.StatusNotifierItem-$pid-1"
}
popup_id() { window_search --onlyvisible --name '^Quorvanta$' | head -1; }
popup_shown() { [ -n "$(popup_id)" ]; }
popup_hidden() { [ -z "$(popup_id)" ]; }

"$app" &
pid=$!
poll 20 registered || fail "the tray item did not register"
popup_shown && fail "a popup is open before any click"

# A second start hands over to the first and ends at once.
timeout 10 "$app"; rc=$?
[ $rc -eq 0 ] || fail "the second start exited with $rc"
kill -0 "$pid" 2>/dev/null || fail "the first instance ended"
poll 10 popup_shown || fail "the second start did not open the first one's popup"
# Under the panel that holds the tray, not in the middle of the screen or at the pointer.
top=$(xprop -root _NET_WORKAREA | sed -E 's/.*= [0-9]+, ([0-9]+),.*/\1/')
at=$(window_box "$(popup_id)" | awk '{print $2}')
[ "${at:-x}" -ge "$top" ] 2>/dev/null && [ "$at" -le $((top + 2)) ] || fail "the popup opened at y=$at, not under the panel (y=$top)"
xdotool key Escape
poll 10 popup_hidden || fail "Escape did not close the popup"

# The tray menu's last row, Quit Quorvanta.
dbus-send --session --type=method_call --dest="org.kde.StatusNotifierItem-$pid-1" /MenuBar \
  com.canonical.dbusmenu.Event int32:6 string:clicked variant:int32:0 uint32:0 || fail "the menu did not answer"
poll 10 bash -c "! kill -0 $pid 2>/dev/null" || fail "Quit did not end the app"
wait "$pid"; rc=$?
[ $rc -eq 0 ] || fail "the app exited with $rc after Quit"
echo "PASS"
