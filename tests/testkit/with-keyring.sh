#!/usr/bin/env bash
# Runs a test program against a real keyring: a private session bus and a
# freshly unlocked gnome-keyring-daemon in an empty home folder, all of which
# go away with the run. Usage: with-keyring.sh <program> [arguments]
set -euo pipefail

if [ $# -lt 1 ]; then
  echo "usage: $0 <program> [arguments]" >&2
  exit 2
fi

home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
mkdir -m 0700 -p "$home/runtime"

inner='
set -euo pipefail
# Unlocking with a password creates the login collection on first use.
eval "$(echo -n pw | gnome-keyring-daemon --unlock --components=secrets)"
export GNOME_KEYRING_CONTROL
status=0
"$@" || status=$?
# The daemon belongs to this bus session; end it with the run.
if [ -n "${GNOME_KEYRING_PID:-}" ]; then kill "$GNOME_KEYRING_PID" 2>/dev/null || true; fi
exit $status
'

env -u DISPLAY -u WAYLAND_DISPLAY \
  HOME="$home" XDG_RUNTIME_DIR="$home/runtime" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" \
  dbus-run-session -- bash -c "$inner" with-keyring "$@"
