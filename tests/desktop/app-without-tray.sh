#!/usr/bin/env bash
# The application on a desktop without any tray (run inside with-panel.sh
# --no-panel): the popup opens as a window at start (with the app's window
# class and icon) and again when the app is launched a second time, and
# Ctrl+Q in it quits.
#   app-without-tray.sh path/to/quorvanta
set -u
. "$(dirname "$0")/window-search.sh"
app=$1
fail() {
  echo "FAIL: $*"
  # What the screen held, for the failure's report.
  xwininfo -root -tree 2>/dev/null | grep -i quorvanta
  [ -n "${QV_SCREENSHOT_DIR:-}" ] && mkdir -p "$QV_SCREENSHOT_DIR" && import -window root "$QV_SCREENSHOT_DIR/no-tray-failure.png"
  [ -n "${pid:-}" ] && kill "$pid" 2>/dev/null
  exit 1
}
poll() {
  local deadline=$((SECONDS + $1)); shift
  until "$@"; do [ $SECONDS -ge $deadline ] && return 1; sleep 0.1; done
}
window() { window_search --onlyvisible --name '^Quorvanta$' | head -1; }
shown() { [ -n "$(window)" ]; }
hidden() { [ -z "$(window)" ]; }

"$app" &
pid=$!
poll 40 shown || fail "no window at start"
# Docks match it to the desktop entry (StartupWMClass) and show the app's icon.
xprop -id "$(window)" WM_CLASS | grep -q '"quorvanta", "Quorvanta"' || fail "window class: $(xprop -id "$(window)" WM_CLASS)"
grep -q '^StartupWMClass=Quorvanta$' "$(dirname "$0")/../../packaging/com.tarvel.quorvanta.desktop" ||
  fail "the desktop entry names another window class"
xprop -id "$(window)" _NET_WM_ICON | head -c 100 | grep -q '_NET_WM_ICON(CARDINAL) =' || fail "the window carries no icon"
[ -n "${QV_SCREENSHOT_DIR:-}" ] && mkdir -p "$QV_SCREENSHOT_DIR" && import -window root "$QV_SCREENSHOT_DIR/no-tray-window.png"

# Closing the window leaves the app running; a second start shows it again.
xdotool windowactivate --sync "$(window)" key --clearmodifiers ctrl+w
poll 10 hidden || fail "the window did not close"
kill -0 "$pid" 2>/dev/null || fail "closing the window ended the app"
timeout 10 "$app"; rc=$?
[ $rc -eq 0 ] || fail "the second start exited with $rc"
poll 10 shown || fail "the second start did not show the window again"

xdotool windowactivate --sync "$(window)" key --clearmodifiers ctrl+q
poll 10 bash -c "! kill -0 $pid 2>/dev/null" || fail "Ctrl+Q did not end the app"
wait "$pid"; rc=$?
[ $rc -eq 0 ] || fail "the app exited with $rc"
echo "PASS"
