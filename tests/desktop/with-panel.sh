#!/usr/bin/env bash
# Runs a command on a desktop of its own: Xvfb, a session bus, openbox and
# mate-panel (whose tray hosts StatusNotifierItems). Exits 77 (skipped) with a
# message when a component is missing. Everything started is stopped by pid.
#   with-panel.sh [--no-panel] command args...
set -u

want_panel=1
if [ "${1:-}" = "--no-panel" ]; then want_panel=0; shift; fi

need=(Xvfb xdpyinfo dbus-run-session openbox)
[ $want_panel = 1 ] && need+=(mate-panel)
for tool in "${need[@]}"; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "SKIPPED: $tool is not installed (bash scripts/install-deps installs it)"
    exit 77
  fi
done

home=$(mktemp -d)
cleanup() {
  [ -n "${xvfb_pid:-}" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  rm -rf "$home"
}
trap cleanup EXIT

# Xvfb picks a free display itself and writes its number, so tests that run
# at the same time never share one.
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$home/display" >/dev/null 2>&1 &
xvfb_pid=$!
deadline=$((SECONDS + 30))
until [ -s "$home/display" ] && grep -q '^[0-9]' "$home/display"; do
  if [ $SECONDS -ge $deadline ] || ! kill -0 $xvfb_pid 2>/dev/null; then echo "Xvfb did not start"; exit 1; fi
  sleep 0.05
done
export DISPLAY=":$(head -1 "$home/display" | tr -dc 0-9)"
until xdpyinfo >/dev/null 2>&1; do
  if [ $SECONDS -ge $deadline ]; then echo "Xvfb did not answer"; exit 1; fi
  sleep 0.1
done

export HOME="$home"
export XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" XDG_STATE_HOME="$home/.local/state" XDG_CACHE_HOME="$home/.cache"
export XDG_RUNTIME_DIR="$home/runtime"
mkdir -p "$XDG_CONFIG_HOME/gtk-3.0" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
# This mate-panel hides an item's icon beside a label unless button images are on.
printf '[Settings]\ngtk-button-images=1\n' > "$XDG_CONFIG_HOME/gtk-3.0/settings.ini"
export WITH_PANEL=$want_panel
export QT_QPA_PLATFORM=xcb

exec dbus-run-session -- bash -c '
  openbox >/dev/null 2>&1 &
  openbox_pid=$!
  panel_pid=""
  stop() { [ -n "$panel_pid" ] && kill $panel_pid 2>/dev/null; kill $openbox_pid 2>/dev/null; }
  trap stop EXIT
  # A window mapped while the window manager is still starting may never be
  # shown: wait until it has taken the screen.
  deadline=$((SECONDS + 15))
  until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; do
    if [ $SECONDS -ge $deadline ]; then echo "the window manager did not start"; exit 1; fi
    sleep 0.05
  done
  if [ "$WITH_PANEL" = 1 ]; then
    mate-panel >/dev/null 2>&1 &
    panel_pid=$!
    deadline=$((SECONDS + 30))
    until [ "$(dbus-send --session --print-reply=literal --dest=org.kde.StatusNotifierWatcher /StatusNotifierWatcher \
          org.freedesktop.DBus.Properties.Get string:org.kde.StatusNotifierWatcher string:IsStatusNotifierHostRegistered 2>/dev/null \
          | grep -o "true")" = true ]; do
      if [ $SECONDS -ge $deadline ]; then echo "the panel registered no tray host"; exit 1; fi
      sleep 0.2
    done
    # The window manager takes the panel out of the work area that windows are placed in.
    deadline=$((SECONDS + 15))
    until xprop -root _NET_WORKAREA 2>/dev/null | grep -Eq "= [0-9]+, [1-9][0-9]*,"; do
      if [ $SECONDS -ge $deadline ]; then echo "the work area never left room for the panel"; exit 1; fi
      sleep 0.1
    done
  fi
  "$@"
' with-panel "$@"
