#!/usr/bin/env bash
# Runs a test program against a real PulseAudio server whose only sink is a
# null sink named "alarm" (record it from "alarm.monitor" with parec), on a
# private session bus. The server, the bus and their folders go away with the
# run (tests/testkit/test-session.sh).
# Exits 77 (skipped) when PulseAudio or parec is not installed.
# Usage: with-pulseaudio.sh <program> [arguments]
set -u
. "$(dirname "$0")/test-session.sh"

if [ $# -lt 1 ]; then
  echo "usage: $0 <program> [arguments]" >&2
  exit 2
fi
for tool in pulseaudio parec pactl; do
  command -v "$tool" >/dev/null ||
    session_skip "$tool is not installed (scripts/install-deps installs pulseaudio and pulseaudio-utils)"
done
session_need dbus-daemon
session_begin
session_bus
export PULSE_SERVER="unix:$XDG_RUNTIME_DIR/native"
session_spawn pulseaudio pulseaudio -n --daemonize=no --exit-idle-time=-1 --disallow-exit --log-target=stderr \
  -L "module-null-sink sink_name=alarm" \
  -L "module-native-protocol-unix auth-anonymous=1 socket=$XDG_RUNTIME_DIR/native"
session_poll 30 "PulseAudio did not start" eval 'pactl info >/dev/null 2>&1'
session_run "$@"
