#!/usr/bin/env bash
# Runs a command on an LXQt 1.2 desktop of its own: Xvfb, a private session
# bus, openbox, lxqt-panel (its default bottom panel, whose tray hosts
# StatusNotifierItems) and lxqt-notificationd. Exits 77 (skipped) with a
# message when a part is missing; stops everything it started when the
# command ends, fails or is interrupted.
#   with-lxqt.sh command args...
set -u
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../testkit/test-session.sh"
session_need Xvfb xdpyinfo xprop openbox lxqt-panel lxqt-notificationd

session_begin
session_xvfb 1280x800x24
export XDG_CURRENT_DESKTOP=LXQt XDG_SESSION_TYPE=x11 QT_QPA_PLATFORM=xcb
# Debian keeps LXQt's default panel.conf and lxqt.conf there (its session adds it too).
export XDG_CONFIG_DIRS=/etc/xdg:/usr/share
session_bus

session_spawn wm openbox
session_poll 30 "the window manager did not start" session_wm_ready
session_spawn panel lxqt-panel
session_poll 60 "the panel registered no tray host" session_tray_host_ready
session_poll 30 "the work area never left room for the panel" session_work_area_reserved
session_spawn notifications lxqt-notificationd
session_poll 30 "the notification server did not take its name" session_name_owned org.freedesktop.Notifications

session_run "$@"
