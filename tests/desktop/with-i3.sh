#!/usr/bin/env bash
# Runs a command on an i3 desktop of its own: Xvfb, a private session bus, i3
# with i3bar at the top (an old-style XEmbed tray, no StatusNotifierItem host)
# and dunst. Exits 77 (skipped) with a message when a part is missing; stops
# everything it started when the command ends, fails or is interrupted.
#   with-i3.sh command args...
set -u
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../testkit/test-session.sh"
session_need Xvfb xdpyinfo xprop python3 i3 i3bar dunst

session_begin
session_xvfb 1280x800x24
export XDG_CURRENT_DESKTOP=i3 XDG_SESSION_TYPE=x11 QT_QPA_PLATFORM=xcb
session_bus

session_spawn wm i3 -c "$here/conf/i3.conf"
session_poll 30 "the window manager did not start" session_wm_ready
session_poll 30 "i3bar took no tray" session_x11_tray_ready
session_spawn notifications dunst
session_poll 30 "the notification server did not take its name" session_name_owned org.freedesktop.Notifications

session_run "$@"
