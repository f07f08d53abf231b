#!/usr/bin/env bash
# Runs a command on a desktop of its own: Xvfb, a private session bus, openbox
# and mate-panel (whose tray hosts StatusNotifierItems); with --notifications
# also mate-notification-daemon, with --keyring an unlocked keyring, with
# --accessibility an accessibility bus of its own (at-spi2-core) with
# accessibility on, as a screen reader turns it on. Exits 77 (skipped) with a
# message when a component is missing. Everything started is stopped when the
# command ends, fails or is interrupted (tests/testkit/test-session.sh).
#   with-panel.sh [--no-panel] [--notifications] [--keyring] [--accessibility]
#                 [--panel-edge top|bottom|left|right] [--dark-panel]
#                 [--two-monitors] command args...
# --panel-edge leaves one panel, the one with the tray, on that edge;
# --dark-panel draws the panel in a dark theme; --two-monitors makes the
# screen 3840x1080, split into two RandR monitors of 1920x1080 side by side,
# with that one panel (top unless --panel-edge says otherwise) across both and
# its tray at the right end, on the right monitor (this mate-panel sees the
# screen as one monitor).
set -u
. "$(dirname "$0")/../testkit/test-session.sh"

panel=1 notifications=0 keyring=0 accessibility=0 panel_edge="" dark_panel=0 monitors=
while :; do
  case ${1:-} in
    --no-panel) panel=0 ;;
    --notifications) notifications=1 ;;
    --keyring) keyring=1 ;;
    --accessibility) accessibility=1 ;;
    --panel-edge) panel_edge=$2; shift ;;
    --dark-panel) dark_panel=1 ;;
    --two-monitors) monitors=1 ;;
    *) break ;;
  esac
  shift
done

session_need Xvfb xdpyinfo xprop dbus-daemon openbox
[ $panel = 1 ] && session_need mate-panel
[ $keyring = 1 ] && session_need gnome-keyring-daemon
accessibility_bus=""
if [ $accessibility = 1 ]; then
  for candidate in /usr/libexec/at-spi-bus-launcher /usr/lib/at-spi2-core/at-spi-bus-launcher; do
    [ -x "$candidate" ] && { accessibility_bus=$candidate; break; }
  done
  [ -n "$accessibility_bus" ] ||
    session_skip "at-spi-bus-launcher is not installed (bash scripts/install-deps installs at-spi2-core)"
fi
notification_server=""
if [ $notifications = 1 ]; then
  for candidate in /usr/lib/mate-notification-daemon/mate-notification-daemon \
                   /usr/libexec/mate-notification-daemon/mate-notification-daemon \
                   "$(command -v mate-notification-daemon 2>/dev/null)"; do
    if [ -n "$candidate" ] && [ -x "$candidate" ]; then notification_server=$candidate; break; fi
  done
  [ -n "$notification_server" ] ||
    session_skip "mate-notification-daemon is not installed (bash scripts/install-deps installs it)"
fi

session_begin
width=1280 height=800
if [ -n "$monitors" ]; then
  session_need xrandr
  width=3840 height=1080
  [ -n "$panel_edge" ] || panel_edge=top
fi
session_xvfb ${width}x${height}x24
# This mate-panel hides an item's icon beside a label unless button images are on.
mkdir -p "$XDG_CONFIG_HOME/gtk-3.0"
printf '[Settings]\ngtk-button-images=1\n' >"$XDG_CONFIG_HOME/gtk-3.0/settings.ini"
export QT_QPA_PLATFORM=xcb
# The panel's desktop, as its session names it.
[ $panel = 1 ] && export XDG_CURRENT_DESKTOP=MATE
# The panel's applets are started by the session bus: the theme goes to the whole session.
[ $dark_panel = 1 ] && export GTK_THEME=Adwaita:dark

# What the bus may start: the panel's applets (each runs as a process the
# panel asks the bus for) and settings storage; the notification server
# leaves the bus when idle and comes back on the next notification.
if [ $panel = 1 ]; then
  for applet in NotificationAreaAppletFactory ClockAppletFactory WnckletFactory; do
    session_service "org.mate.panel.applet.$applet"
  done
  session_service ca.desrt.dconf
fi
[ -n "$notification_server" ] && session_service org.freedesktop.Notifications "$notification_server"
session_bus

if [ -n "$accessibility_bus" ]; then
  # The accessibility bus and its registry run for this session alone, with
  # accessibility on; the panel (GTK) stays off it (NO_AT_BRIDGE), so the tree
  # holds what the test starts.
  session_spawn accessibility "$accessibility_bus" --launch-immediately --a11y=1
  session_poll 30 "the accessibility bus did not start" session_name_owned org.a11y.Bus
fi

session_spawn openbox openbox
# A window mapped while the window manager is still starting may never be
# shown: wait until it has taken the screen.
session_poll 30 "the window manager did not start" session_wm_ready
if [ -n "$monitors" ]; then
  # One X screen, two monitors side by side; the left one takes the screen's
  # output and is the primary. (Done while the window manager holds a
  # connection: Xvfb forgets the monitors when its last client leaves.)
  xrandr --setmonitor '*left' 1920/508x1080/286+0+0 screen >/dev/null &&
    xrandr --setmonitor right 1920/508x1080/286+1920+0 none >/dev/null ||
    session_fail "the screen could not be split into two monitors"
  session_poll 30 "the screen was not split into two monitors" \
    eval 'xrandr --listmonitors | grep -q "^Monitors: 2"'
fi

if [ $panel = 1 ]; then
  session_spawn panel mate-panel
  # Its watcher answers true 2-3 s after the start.
  session_poll 60 "the panel registered no tray host" session_tray_host_ready
  # The window manager takes the panel out of the work area that windows are placed in.
  session_poll 30 "the work area never left room for the panel" \
    eval 'xprop -root _NET_WORKAREA 2>/dev/null | grep -Eq "= [0-9]+, [1-9][0-9]*,"'
  if [ -n "$panel_edge" ]; then
    # The panel settings live in dconf in the temporary home: keep only the
    # panel with the tray, on the wanted edge, and wait until the work area
    # leaves room on that edge alone.
    if [ -n "$monitors" ]; then
      # The panel's own reservation, across the screen: left, right, top,
      # bottom, then the start and end of each along its edge.
      case $panel_edge in
        top) strut="0, 0, [1-9][0-9]?, 0, 0, 0, 0, 0, 0, 3839, 0, 0" ;;
        bottom) strut="0, 0, 0, [1-9][0-9]?, 0, 0, 0, 0, 0, 0, 0, 3839" ;;
        *) session_fail "two monitors take a top or bottom panel" ;;
      esac
    fi
    case $panel_edge in
      top) area="= 0, [1-9][0-9]?, 1280, 7[7-9][0-9]," ;;
      bottom) area="= 0, 0, 1280, [1-7][0-9][0-9]," ;;
      left) area="= [1-9][0-9]?, 0, 12[0-7][0-9], 800," ;;
      right) area="= 0, 0, 12[0-7][0-9], 800," ;;
      *) session_fail "unknown panel edge $panel_edge" ;;
    esac
    gsettings set org.mate.panel toplevel-id-list "['top']" ||
      session_fail "the panel settings could not be written"
    # As it drops the other panels the panel writes the kept one's settings
    # back, undoing an edge set too early: the edge is set again until it holds.
    panel_on_edge() {
      local key=org.mate.panel.toplevel:/org/mate/panel/toplevels/top/
      [ "$(gsettings get $key orientation 2>/dev/null)" = "'$panel_edge'" ] ||
        gsettings set $key orientation "$panel_edge" || return 1
      if [ -n "$monitors" ]; then
        panel_strut_is "$strut"
        return
      fi
      xprop -root _NET_WORKAREA 2>/dev/null | grep -Eq "$area"
    }
    # One client window reserves room, and that as wanted.
    panel_strut_is() {
      local window struts=""
      for window in $(xprop -root _NET_CLIENT_LIST 2>/dev/null | sed -n 's/.*# //p' | tr -d ,); do
        struts+=$(xprop -id "$window" _NET_WM_STRUT_PARTIAL 2>/dev/null | grep '= ')$'\n'
      done
      [ "$(grep -c '= ' <<<"$struts")" = 1 ] && grep -Eq "= $1\$" <<<"$struts"
    }
    session_poll 30 "the panel did not move to the $panel_edge edge" panel_on_edge
  fi
fi

if [ -n "$notification_server" ]; then
  session_spawn notifications "$notification_server"
  session_poll 30 "the notification server did not take its name" session_name_owned org.freedesktop.Notifications
fi

[ $keyring = 1 ] && session_keyring

session_run "$@"
