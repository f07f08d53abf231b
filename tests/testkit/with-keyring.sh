#!/usr/bin/env bash
# Runs a test program against a real keyring: a private session bus and a
# freshly unlocked gnome-keyring-daemon in an empty home folder, all of which
# go away with the run (tests/testkit/test-session.sh).
# Usage: with-keyring.sh <program> [arguments]
set -u
. "$(dirname "$0")/test-session.sh"

if [ $# -lt 1 ]; then
  echo "usage: $0 <program> [arguments]" >&2
  exit 2
fi
session_need dbus-daemon gnome-keyring-daemon
session_begin
session_bus
session_keyring
session_run "$@"
