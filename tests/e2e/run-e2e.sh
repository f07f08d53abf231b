#!/usr/bin/env bash
# The end-to-end walk's desktop (run inside tests/desktop/with-panel.sh): an
# unlocked keyring in the temporary home, a real notification server, then
# the test program. Exits 77 (skipped) when a part is missing.
#   run-e2e.sh <test program> [arguments]
set -u
here=$(cd "$(dirname "$0")" && pwd)
for tool in gnome-keyring-daemon import xdotool dbus-monitor chromium; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "SKIPPED: $tool is not installed (bash scripts/install-deps installs it)"
    exit 77
  fi
done
# Unlocking with a password creates the login collection on first use.
eval "$(echo -n pw | gnome-keyring-daemon --unlock --components=secrets)"
export GNOME_KEYRING_CONTROL
status=0
"$here/../desktop/with-notifications.sh" "$@" || status=$?
if [ -n "${GNOME_KEYRING_PID:-}" ]; then kill "$GNOME_KEYRING_PID" 2>/dev/null; fi
exit $status
