#!/usr/bin/env bash
# Runs a command on an Xfce 4.18 desktop of its own: Xvfb, a private session
# bus, xfwm4, xfce4-panel (a top panel with its tray, which hosts
# StatusNotifierItems and old-style icons) and xfce4-notifyd. Exits 77
# (skipped) with a message when a part is missing; stops everything it
# started when the command ends, fails or is interrupted.
#   with-xfce.sh command args...
set -u
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../testkit/test-session.sh"
notifyd=/usr/lib/x86_64-linux-gnu/xfce4/notifyd/xfce4-notifyd
session_need Xvfb xdpyinfo xprop xfwm4 xfce4-panel
[ -x "$notifyd" ] || session_skip "xfce4-notifyd is not installed (bash scripts/install-deps installs it)"

session_begin
session_xvfb 1280x800x24
export XDG_CURRENT_DESKTOP=XFCE XDG_SESSION_TYPE=x11 QT_QPA_PLATFORM=xcb
# The panel's layout; without one its first start asks which to use.
mkdir -p "$XDG_CONFIG_HOME/xfce4/xfconf/xfce-perchannel-xml"
cp "$here/conf/xfce4-panel.xml" "$XDG_CONFIG_HOME/xfce4/xfconf/xfce-perchannel-xml/"
session_service org.xfce.Xfconf
session_bus

session_spawn wm xfwm4 --compositor=off
session_poll 30 "the window manager did not start" session_wm_ready
session_spawn panel xfce4-panel
session_poll 60 "the panel registered no tray host" session_tray_host_ready
session_poll 30 "the work area never left room for the panel" session_work_area_reserved
session_spawn notifications "$notifyd"
session_poll 30 "the notification server did not take its name" session_name_owned org.freedesktop.Notifications

session_run "$@"
