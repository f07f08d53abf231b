#!/usr/bin/env bash
# Runs a command on a KDE Plasma 5.27 desktop of its own (X11): Xvfb, a
# private session bus, kwin_x11 without compositing, kded5 (the tray's
# StatusNotifierWatcher) and plasmashell (its default layout: a bottom panel
# whose system tray hosts StatusNotifierItems; the shell also shows the
# notifications). Exits 77 (skipped) with a message when a part is missing;
# stops everything it started when the command ends, fails or is
# interrupted. Plasma is not installed by default (scripts/install-deps --plasma).
#   with-plasma.sh command args...
set -u
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../testkit/test-session.sh"
session_need Xvfb xdpyinfo xprop kwin_x11 kded5 plasmashell
[ -d /usr/share/plasma/shells/org.kde.plasma.desktop ] ||
  session_skip "the Plasma desktop shell is not installed (bash scripts/install-deps --plasma installs it)"

session_begin
session_xvfb 1280x800x24
export XDG_CURRENT_DESKTOP=KDE KDE_FULL_SESSION=true KDE_SESSION_VERSION=5 XDG_SESSION_TYPE=x11 QT_QPA_PLATFORM=xcb
# No OpenGL under Xvfb: no compositing, and Qt Quick draws in software.
export KWIN_COMPOSE=N QT_QUICK_BACKEND=software
# The shell loads only with the activity manager; the global shortcuts
# service spares every part a failed start.
session_service org.kde.ActivityManager
session_service org.kde.kglobalaccel
session_bus

session_spawn wm kwin_x11 --replace
session_poll 60 "the window manager did not start" session_wm_ready
session_spawn kded kded5
session_spawn shell plasmashell --no-respawn
# The first start on a machine builds caches: up to 40 s.
session_poll 120 "the panel registered no tray host" session_tray_host_ready
session_poll 60 "the shell did not take the notifications' name" session_name_owned org.freedesktop.Notifications
session_poll 30 "the work area never left room for the panel" session_work_area_reserved

session_run "$@"
