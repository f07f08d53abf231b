#!/usr/bin/env bash
# Runs a command on a GNOME Shell 43 desktop of its own (the X11 shell under
# Xvfb, as window manager and compositor, with its own notifications): with
# the AppIndicator extension, whose top-bar icons host StatusNotifierItems, or
# with --no-extension as Debian installs GNOME, without any tray. Xvfb, a
# private session bus and a private bus standing in for the system bus (the
# shell asks it for logind). Exits 77 (skipped) with a message when a part is
# missing; stops everything it started when the command ends, fails or is
# interrupted.
#   with-gnome.sh [--no-extension] command args...
set -u
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../testkit/test-session.sh"
extension=ubuntu-appindicators@ubuntu.com
with_extension=1
if [ "${1:-}" = --no-extension ]; then with_extension=0; shift; fi
session_need Xvfb xdpyinfo xprop gnome-shell gsettings gdbus gjs xdotool import convert
[ $with_extension = 0 ] || [ -d "/usr/share/gnome-shell/extensions/$extension" ] ||
  session_skip "the AppIndicator extension is not installed (bash scripts/install-deps installs gnome-shell-extension-appindicator)"

session_begin
session_xvfb 1280x800x24
export XDG_CURRENT_DESKTOP=GNOME XDG_SESSION_TYPE=x11 XDG_SESSION_DESKTOP=gnome QT_QPA_PLATFORM=xcb
# Settings storage, and the shell's notification service (run by gjs).
session_service ca.desrt.dconf
session_service org.gnome.Shell.Notifications
session_bus
session_system_bus

if [ $with_extension = 1 ]; then
  gsettings set org.gnome.shell enabled-extensions "['$extension']"
fi
gsettings set org.gnome.shell welcome-dialog-last-shown-version '999'
# No screen lock (it needs the display manager, and says so in a banner).
gsettings set org.gnome.desktop.lockdown disable-lock-screen true
session_spawn shell gnome-shell --x11 --replace --sm-disable
session_poll 60 "the shell did not take the screen" session_wm_ready
[ $with_extension = 1 ] && session_poll 60 "the extension registered no tray host" session_tray_host_ready
session_poll 30 "the shell did not take the notifications' name" session_name_owned org.freedesktop.Notifications
# The shell opens its overview a moment after the start: wait for it, then
# leave it, as a user does.
overview() {
  gdbus call --session --dest org.gnome.Shell --object-path /org/gnome/Shell \
    --method org.freedesktop.DBus.Properties.Get org.gnome.Shell OverviewActive 2>/dev/null | grep -q "$1"
}
overview_left() {
  overview false && return 0
  xdotool key Escape
  sleep 0.3
  return 1
}
deadline=$((SECONDS + 10))
until overview true || [ $SECONDS -ge $deadline ]; do sleep 0.1; done
session_poll 30 "the shell's overview did not close" overview_left
# The shell greets a session run as root with a banner of its own, where
# every notification comes: wait until it has gone (the top centre under the
# bar shows the plain background again). It keeps a banner up while nobody
# touches the pointer or the keyboard.
banner_gone() {
  # The shell keeps a banner up while the user is away: a user is here.
  xdotool mousemove_relative -- 1 1 mousemove_relative -- -1 -1
  import -window root -crop 480x80+400+36 "$SESSION_DIR/banner.png" 2>/dev/null &&
    [ "$(convert "$SESSION_DIR/banner.png" -format %k info: 2>/dev/null)" -le 2 ]
}
session_poll 60 "the shell's own banner did not go away" banner_gone

session_run "$@"
