#!/usr/bin/env bash
# Runs a command on a sway 1.7 desktop of its own (Wayland): sway nested in
# an Xvfb (wlroots' X11 backend: the X server's pointer is the seat's, so a
# test can click the bar; keys are typed with wtype), waybar with its tray
# (which hosts StatusNotifierItems), XWayland and dunst, on a private session
# bus. sway refuses to run as root: it runs as nobody. Exits 77 (skipped)
# with a message when a part is missing; stops everything it started when the
# command ends, fails or is interrupted. --no-xwayland runs sway without
# XWayland: no X11 program can show a window there.
#   with-sway.sh [--no-xwayland] command args...
# The command finds WAYLAND_DISPLAY, SWAYSOCK, DISPLAY (XWayland's; unset
# without it) and QV_POINTER_DISPLAY (the X server whose pointer drives the seat).
set -u
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../testkit/test-session.sh"
xwayland=1
if [ "${1:-}" = --no-xwayland ]; then xwayland=0; shift; fi
session_need Xvfb xdpyinfo xhost sway swaymsg waybar Xwayland dunst wtype grim setpriv

session_begin
session_xvfb 1280x800x24
export QV_POINTER_DISPLAY=$DISPLAY
session_as_user nobody
session_bus

config=$SESSION_USER_HOME/.config
mkdir -p "$config/sway" "$config/waybar"
if [ $xwayland = 1 ]; then
  cp "$here/conf/sway.conf" "$config/sway/config"
else
  sed 's/^xwayland enable$/xwayland disable/' "$here/conf/sway.conf" >"$config/sway/config"
fi
cp "$here/conf/waybar.json" "$config/waybar/config"
chown -R "$SESSION_USER:$SESSION_USER_GROUP" "$config"
export XDG_SESSION_TYPE=wayland XDG_CURRENT_DESKTOP=sway
session_spawn_as_user wm env WLR_BACKENDS=x11 WLR_X11_OUTPUTS=1 WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1 \
  sway -c "$config/sway/config"
sway_ready() {
  local socket
  socket=$(ls "$SESSION_USER_RUNTIME"/sway-ipc.*.sock 2>/dev/null | head -1)
  [ -n "$socket" ] && [ -S "$SESSION_USER_RUNTIME/wayland-1" ] && SWAYSOCK=$socket swaymsg -t get_version >/dev/null 2>&1
}
session_poll 60 "sway did not start" sway_ready
export SWAYSOCK WAYLAND_DISPLAY=$SESSION_USER_RUNTIME/wayland-1
SWAYSOCK=$(ls "$SESSION_USER_RUNTIME"/sway-ipc.*.sock | head -1)
session_poll 60 "waybar registered no tray host" session_tray_host_ready
if [ $xwayland = 1 ]; then
  session_poll 30 "sway named no XWayland display" session_has_line "$SESSION_USER_RUNTIME/xwayland-display"
  read -r xwayland_display <"$SESSION_USER_RUNTIME/xwayland-display"
  export DISPLAY=$xwayland_display
  # XWayland lets in only its own user: the tests and the app run as root.
  xwayland_open() {
    setpriv --reuid="$SESSION_USER" --regid="$SESSION_USER_GROUP" --clear-groups -- xhost +si:localuser:root >/dev/null 2>&1 &&
      session_display_ready
  }
  session_poll 30 "XWayland did not let the session in" xwayland_open
else
  # The X server sway is nested in is not the session's.
  unset DISPLAY
fi
# dunst draws on Wayland (a layer surface), not on the X servers.
session_spawn notifications env -u DISPLAY dunst
session_poll 30 "the notification server did not take its name" session_name_owned org.freedesktop.Notifications
export QV_DESKTOP_BACKEND=sway

session_run "$@"
