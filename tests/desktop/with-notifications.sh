#!/usr/bin/env bash
# Runs a command beside a real notification server (run inside with-panel.sh):
# starts mate-notification-daemon on the session bus, waits until it answers,
# runs the command and stops the server by its pid. Exits 77 (skipped) when
# the server is not installed.
#   with-notifications.sh command args...
set -u
daemon=""
for candidate in /usr/lib/mate-notification-daemon/mate-notification-daemon \
                 /usr/libexec/mate-notification-daemon/mate-notification-daemon \
                 "$(command -v mate-notification-daemon 2>/dev/null)"; do
  if [ -n "$candidate" ] && [ -x "$candidate" ]; then daemon=$candidate; break; fi
done
if [ -z "$daemon" ]; then
  echo "SKIPPED: mate-notification-daemon is not installed (bash scripts/install-deps installs it)"
  exit 77
fi

"$daemon" >/dev/null 2>&1 &
daemon_pid=$!
trap 'kill $daemon_pid 2>/dev/null' EXIT
deadline=$((SECONDS + 15))
until dbus-send --session --print-reply --dest=org.freedesktop.Notifications /org/freedesktop/Notifications \
      org.freedesktop.Notifications.GetCapabilities >/dev/null 2>&1; do
  if [ $SECONDS -ge $deadline ]; then echo "the notification server did not answer"; exit 1; fi
  sleep 0.1
done
"$@"
