#!/usr/bin/env bash
# The end-to-end walk's tools, checked before the walk starts (run inside
# tests/desktop/with-panel.sh --notifications --keyring, which gives it an
# unlocked keyring and a real notification server). Exits 77 (skipped) when a
# tool is missing.
#   run-e2e.sh <test program> [arguments]
set -u
for tool in import xdotool dbus-monitor chromium; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "SKIPPED: $tool is not installed (bash scripts/install-deps installs it)"
    exit 77
  fi
done
exec "$@"
