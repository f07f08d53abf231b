# shellcheck shell=bash
# A test run's own small world, for the scripts that run a test beside real
# components (tests/desktop/with-*.sh, tests/testkit/with-*.sh). Source it
# and call, in this order:
#
#   session_need TOOL...          exit 77 (skipped) with a message when a tool is missing
#   session_begin                 a scratch folder ($SESSION_DIR) holding HOME and the XDG folders;
#                                 no display and no bus of the caller's; from here on everything
#                                 started is stopped when the script ends, fails or is interrupted
#   session_xvfb [WxHxD]          an X server on a display nobody else uses (exports DISPLAY)
#   session_service NAME [EXEC]   lets the bus start NAME: with EXEC, as that program; without, as
#                                 the system's service file for NAME says (give EXEC for a name
#                                 several packages provide, as org.freedesktop.Notifications)
#   session_bus                   a session bus of the run's own (exports DBUS_SESSION_BUS_ADDRESS):
#                                 it can start only what session_service named, never whichever
#                                 desktop's service happens to be installed
#   session_system_bus            a second bus as the system bus (exports DBUS_SYSTEM_BUS_ADDRESS)
#   session_spawn NAME CMD...     starts CMD in the background, output in $SESSION_DIR/logs/NAME.log
#   session_poll SECONDS WHAT CMD...
#                                 waits until CMD succeeds; past the deadline the run fails with
#                                 WHAT and the tail of every log
#   session_run CMD...            runs the test command and returns its status
#                                 (QV_SESSION_READY_MS: how long the desktop took to be ready)
#
# Readiness checks for session_poll: session_name_owned NAME (asks the bus,
# never the name, so it starts nothing), session_wm_ready,
# session_tray_host_ready, session_work_area_reserved. session_keyring starts
# an unlocked keyring; session_system_bus a private bus standing in for the
# system bus; session_as_user USER and session_spawn_as_user run a desktop
# part that refuses root as an unprivileged user.
#
# Every process of the run carries QV_TEST_SESSION=<the run's id> in its
# environment, also those started by the bus or by a program that detached
# itself; at the end the tracked processes get SIGTERM newest first (SIGKILL
# after a grace time), then every process still carrying the id is stopped too.

SESSION_LIB_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
SESSION_PIDS=()
SESSION_NAMES=()
SESSION_STARTS=()
SESSION_DIR=""

session_skip() {
  echo "SKIPPED: $*"
  exit 77
}

session_need() {
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null 2>&1 || session_skip "$tool is not installed (bash scripts/install-deps installs it)"
  done
}

session_begin() {
  SESSION_DIR=$(mktemp -d "${TMPDIR:-/tmp}/qv-session.XXXXXX") || exit 1
  SESSION_STARTED_MS=$(($(date +%s%N) / 1000000))
  export QV_TEST_SESSION=${SESSION_DIR##*/}
  # Where the session's parts write (a check that fails may keep a copy).
  export QV_SESSION_LOGS=$SESSION_DIR/logs
  trap session_end EXIT
  trap 'session_interrupted 130 INT' INT
  trap 'session_interrupted 143 TERM' TERM
  trap 'session_interrupted 129 HUP' HUP
  local home=$SESSION_DIR/home
  mkdir -p "$home/.config" "$home/.local/share" "$home/.local/state" "$home/.cache" \
    "$SESSION_DIR/logs" "$SESSION_DIR/services"
  mkdir -m 0700 "$SESSION_DIR/runtime"
  export HOME=$home XDG_CONFIG_HOME=$home/.config XDG_DATA_HOME=$home/.local/share \
    XDG_STATE_HOME=$home/.local/state XDG_CACHE_HOME=$home/.cache XDG_RUNTIME_DIR=$SESSION_DIR/runtime
  # Nothing of the caller's desktop: the run starts its own display and bus,
  # and a host script says which desktop it plays.
  unset DISPLAY WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS GNOME_KEYRING_CONTROL SSH_AUTH_SOCK \
    XDG_CURRENT_DESKTOP XDG_SESSION_DESKTOP XDG_SESSION_TYPE DESKTOP_SESSION SESSION_MANAGER \
    KDE_FULL_SESSION KDE_SESSION_VERSION GNOME_DESKTOP_SESSION_ID SWAYSOCK I3SOCK
  # GTK programs do not look for an accessibility bus that this bus cannot start.
  export NO_AT_BRIDGE=1
}

session_spawn() {
  local name=$1
  shift
  "$@" >"$SESSION_DIR/logs/$name.log" 2>&1 &
  session_track $! "$name"
}

session_track() { # session_track PID NAME: stopped with the run
  SESSION_PIDS+=("$1")
  SESSION_NAMES+=("$2")
  SESSION_STARTS+=("$(session_started "$1")")
}

# When the process PID started (clock ticks after boot), empty when there is
# none. A pid and its start together name one process: a pid of a process
# that has ended is soon given to another one (a busy test run goes round the
# pids in minutes), and that one is not the run's to stop.
session_started() {
  local stat fields
  IFS= read -r stat 2>/dev/null <"/proc/$1/stat" || return 0
  read -ra fields <<<"${stat##*) }"
  echo "${fields[19]}"
}

session_fail() {
  local log
  echo "FAIL: $*"
  for log in "$SESSION_DIR"/logs/*.log; do
    [ -s "$log" ] || continue
    echo "--- last lines of ${log##*/}"
    tail -n 20 "$log"
  done
  exit 1
}

session_poll() {
  local deadline=$((SECONDS + $1)) what=$2
  shift 2
  until "$@"; do
    [ $SECONDS -ge $deadline ] && session_fail "$what"
    sleep 0.1
  done
}

# For the scripts a session runs (they source this file for these):
session_until() { # session_until SECONDS COMMAND...: until COMMAND succeeds; false when the time is up
  local deadline=$((SECONDS + $1))
  shift
  until "$@"; do [ $SECONDS -ge $deadline ] && return 1; sleep 0.2; done
}
session_find_item() { # sets `item` to the first tray item the panel's watcher lists; false when there is none
  item=$(dbus-send --session --print-reply --dest=org.kde.StatusNotifierWatcher /StatusNotifierWatcher \
    org.freedesktop.DBus.Properties.Get string:org.kde.StatusNotifierWatcher string:RegisteredStatusNotifierItems \
    2>/dev/null | grep -o 'org\.kde\.StatusNotifierItem-[0-9]*-1' | head -1)
  [ -n "$item" ]
}

session_has_line() { # the file holds a whole first line
  local line
  [ -s "$1" ] && IFS= read -r line <"$1" && [ -n "$line" ]
}

session_xvfb() {
  session_need Xvfb xdpyinfo
  # Xvfb picks a free display itself and writes its number, so runs at the
  # same time never share one.
  Xvfb -displayfd 3 -screen 0 "${1:-1280x800x24}" -nolisten tcp 3>"$SESSION_DIR/display" \
    >"$SESSION_DIR/logs/xvfb.log" 2>&1 &
  session_track $! xvfb
  session_poll 30 "Xvfb did not start" session_has_line "$SESSION_DIR/display"
  local number
  read -r number <"$SESSION_DIR/display"
  export DISPLAY=":$number"
  session_poll 30 "Xvfb did not answer" session_display_ready
}

session_display_ready() {
  xdpyinfo >/dev/null 2>&1
}

session_service() {
  local name=$1 exec=${2:-} dirs dir file
  if [ -z "$exec" ]; then
    IFS=: read -ra dirs <<<"${XDG_DATA_DIRS:-/usr/local/share:/usr/share}"
    for dir in "${dirs[@]}"; do
      for file in "$dir"/dbus-1/services/*.service; do
        if [ -f "$file" ] && grep -qx "Name=$name" "$file"; then
          cp "$file" "$SESSION_DIR/services/$name.service"
          return 0
        fi
      done
    done
    return 1
  fi
  printf '[D-BUS Service]\nName=%s\nExec=%s\n' "$name" "$exec" >"$SESSION_DIR/services/$name.service"
}

session_bus() {
  session_need dbus-daemon dbus-send
  # A desktop part that runs as another user (session_as_user) may connect too.
  local users=""
  [ -n "${SESSION_USER:-}" ] && users="<policy context=\"default\"><allow user=\"$SESSION_USER\"/></policy>"
  cat >"$SESSION_DIR/bus.conf" <<EOF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <include>$SESSION_LIB_DIR/session-bus.conf</include>
  <servicedir>$SESSION_DIR/services</servicedir>
  $users
</busconfig>
EOF
  session_start_bus bus "$SESSION_DIR/bus.conf"
  export DBUS_SESSION_BUS_ADDRESS=$SESSION_BUS_STARTED
}

# A second bus of the run standing in for the system bus (exports
# DBUS_SYSTEM_BUS_ADDRESS), for a desktop that needs one where the machine has
# none; it starts no service.
session_system_bus() {
  session_need dbus-daemon
  session_start_bus system-bus "$SESSION_LIB_DIR/session-bus.conf"
  export DBUS_SYSTEM_BUS_ADDRESS=$SESSION_BUS_STARTED
}

session_start_bus() { # session_start_bus NAME CONFIG: sets SESSION_BUS_STARTED to its address
  # The bus hands its environment (display, home, the run's id) to what it starts.
  dbus-daemon --config-file="$2" --nofork --nopidfile --print-address=3 \
    3>"$SESSION_DIR/$1-address" >"$SESSION_DIR/logs/$1.log" 2>&1 &
  session_track $! "$1"
  session_poll 30 "the $1 did not start" session_has_line "$SESSION_DIR/$1-address"
  read -r SESSION_BUS_STARTED <"$SESSION_DIR/$1-address"
}

# A second bus of the run's own, exported as the system bus
# (DBUS_SYSTEM_BUS_ADDRESS): where the machine has none, a desktop shell that
# asks it for logind finds an empty bus instead of failing. It starts nothing.
session_system_bus() {
  cat >"$SESSION_DIR/system-bus.conf" <<EOF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <include>$SESSION_LIB_DIR/session-bus.conf</include>
</busconfig>
EOF
  dbus-daemon --config-file="$SESSION_DIR/system-bus.conf" --nofork --nopidfile --print-address=3 \
    3>"$SESSION_DIR/system-bus-address" >"$SESSION_DIR/logs/system-bus.log" 2>&1 &
  session_track $! system-bus
  session_poll 30 "the stand-in system bus did not start" session_has_line "$SESSION_DIR/system-bus-address"
  local address
  read -r address <"$SESSION_DIR/system-bus-address"
  export DBUS_SYSTEM_BUS_ADDRESS=$address
}

# For a desktop part that refuses to run as root: session_spawn_as_user then
# starts programs as USER, with a home and a runtime folder of their own that
# USER owns ($SESSION_USER_HOME, $SESSION_USER_RUNTIME). Call it before
# session_bus, which then lets USER connect.
session_as_user() {
  session_need setpriv
  SESSION_USER=$1
  id "$SESSION_USER" >/dev/null 2>&1 || session_skip "there is no user $SESSION_USER to run the desktop as"
  SESSION_USER_GROUP=$(id -gn "$SESSION_USER")
  chmod 0711 "$SESSION_DIR"
  SESSION_USER_HOME=$SESSION_DIR/user-home
  SESSION_USER_RUNTIME=$SESSION_DIR/user-runtime
  mkdir -p "$SESSION_USER_HOME/.config" "$SESSION_USER_HOME/.cache"
  mkdir -m 0700 "$SESSION_USER_RUNTIME"
  chown -R "$SESSION_USER:$SESSION_USER_GROUP" "$SESSION_USER_HOME" "$SESSION_USER_RUNTIME"
}

session_spawn_as_user() { # session_spawn_as_user NAME CMD...: as session_spawn, as $SESSION_USER
  local name=$1
  shift
  setpriv --reuid="$SESSION_USER" --regid="$SESSION_USER_GROUP" --clear-groups -- \
    env HOME="$SESSION_USER_HOME" XDG_CONFIG_HOME="$SESSION_USER_HOME/.config" XDG_CACHE_HOME="$SESSION_USER_HOME/.cache" \
    XDG_DATA_HOME="$SESSION_USER_HOME/.local/share" XDG_STATE_HOME="$SESSION_USER_HOME/.local/state" \
    XDG_RUNTIME_DIR="$SESSION_USER_RUNTIME" "$@" >"$SESSION_DIR/logs/$name.log" 2>&1 &
  session_track $! "$name"
}

# An old-style (XEmbed) tray is there: the tray selection of the screen has an owner.
session_x11_tray_ready() {
  python3 -c '
import ctypes, sys
x = ctypes.CDLL("libX11.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
x.XOpenDisplay.argtypes = [ctypes.c_char_p]
x.XInternAtom.restype = ctypes.c_ulong
x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x.XGetSelectionOwner.restype = ctypes.c_ulong
x.XGetSelectionOwner.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
d = x.XOpenDisplay(None)
sys.exit(0 if d and x.XGetSelectionOwner(d, x.XInternAtom(d, b"_NET_SYSTEM_TRAY_S0", 0)) else 1)
' 2>/dev/null
}

# The window manager keeps part of the screen for a panel (the work area is
# smaller than the screen), so windows are placed beside it.
session_work_area_reserved() {
  local area screen
  area=$(xprop -root _NET_WORKAREA 2>/dev/null | sed -n 's/.*= \([0-9]*\), \([0-9]*\), \([0-9]*\), \([0-9]*\).*/\1 \2 \3 \4/p')
  screen=$(xdpyinfo 2>/dev/null | awk '/dimensions:/{sub("x", " ", $2); print $2}')
  [ -n "$area" ] && [ -n "$screen" ] || return 1
  set -- $area $screen
  [ "$1" -gt 0 ] || [ "$2" -gt 0 ] || [ "$3" -lt "$5" ] || [ "$4" -lt "$6" ]
}

session_name_owned() {
  dbus-send --session --print-reply=literal --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner "string:$1" 2>/dev/null | grep -q true
}

session_wm_ready() {
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"
}

session_tray_host_ready() {
  session_name_owned org.kde.StatusNotifierWatcher &&
    dbus-send --session --print-reply=literal --dest=org.kde.StatusNotifierWatcher /StatusNotifierWatcher \
      org.freedesktop.DBus.Properties.Get string:org.kde.StatusNotifierWatcher string:IsStatusNotifierHostRegistered \
      2>/dev/null | grep -q true
}

session_keyring() {
  session_need gnome-keyring-daemon
  local started
  # Unlocking with a password creates the login collection on first use. The
  # daemon detaches itself; it says its pid.
  started=$(echo -n pw | gnome-keyring-daemon --unlock --components=secrets 2>>"$SESSION_DIR/logs/keyring.log")
  eval "$started"
  export GNOME_KEYRING_CONTROL
  [ -n "${GNOME_KEYRING_PID:-}" ] && session_track "$GNOME_KEYRING_PID" keyring
  session_poll 30 "the keyring did not take the secrets service" session_name_owned org.freedesktop.secrets
}

session_run() {
  export QV_SESSION_READY_MS=$(($(date +%s%N) / 1000000 - SESSION_STARTED_MS))
  # In the background, so that a signal to this script is handled at once
  # (a trap waits for a foreground command to end).
  "$@" &
  local pid=$!
  session_track $pid test
  wait $pid
}

session_interrupted() {
  echo "interrupted ($2): stopping the run"
  exit "$1"
}

session_gone() { # the process ended (an unreaped child counts as ended)
  local stat state
  IFS= read -r stat 2>/dev/null <"/proc/$1/stat" || return 0
  state=${stat##*) }
  [ "${state%% *}" = Z ]
}

# Stops PIDs: SIGTERM, up to 5 s to end, then SIGKILL.
session_stop() {
  local pid waited=0 alive
  for pid in "$@"; do kill -TERM "$pid" 2>/dev/null || true; done
  while :; do
    alive=()
    for pid in "$@"; do session_gone "$pid" || alive+=("$pid"); done
    [ ${#alive[@]} -eq 0 ] && return 0
    if [ $waited -ge 50 ]; then
      kill -KILL "${alive[@]}" 2>/dev/null || true
      return 0
    fi
    sleep 0.1
    waited=$((waited + 1))
  done
}

# Fills SESSION_MARKED with the pids (but this shell's) whose environment
# holds the entry $1 (NAME=VALUE). Builtins only, so that no helper process
# of this shell is found. session_marked and session_stop also serve scripts
# that run with set -e.
session_marked() {
  local want=$1 dir pid entry
  SESSION_MARKED=()
  for dir in /proc/[0-9]*; do
    pid=${dir#/proc/}
    [ "$pid" = "$$" ] || [ "$pid" = "$BASHPID" ] && continue
    session_gone "$pid" && continue
    while IFS= read -r -d '' entry; do
      if [ "$entry" = "$want" ]; then
        SESSION_MARKED+=("$pid")
        break
      fi
    done 2>/dev/null <"$dir/environ" || true
  done
}

session_end() {
  [ -n "$SESSION_DIR" ] || return 0
  trap '' INT TERM HUP
  local i
  # Newest first: the test command, then what it ran on.
  for ((i = ${#SESSION_PIDS[@]} - 1; i >= 0; i--)); do
    if [ -n "${SESSION_STARTS[$i]}" ] && [ "$(session_started "${SESSION_PIDS[$i]}")" = "${SESSION_STARTS[$i]}" ]; then
      session_stop "${SESSION_PIDS[$i]}"
    fi
  done
  # What the bus started, or what detached itself.
  for i in 1 2 3; do
    session_marked "QV_TEST_SESSION=$QV_TEST_SESSION"
    [ ${#SESSION_MARKED[@]} -eq 0 ] && break
    session_stop "${SESSION_MARKED[@]}"
  done
  rm -rf "$SESSION_DIR"
  SESSION_DIR=""
}
