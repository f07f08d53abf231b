#!/usr/bin/env bash
# Runs a test program against a real PulseAudio server whose only sink is a
# null sink named "alarm" (record it from "alarm.monitor" with parec). The
# server, its home folder and its socket go away with the run.
# Exits 77 (skipped) when PulseAudio or parec is not installed.
# Usage: with-pulseaudio.sh <program> [arguments]
set -euo pipefail

if [ $# -lt 1 ]; then
  echo "usage: $0 <program> [arguments]" >&2
  exit 2
fi
for tool in pulseaudio parec pactl; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIPPED: $tool is not installed (scripts/install-deps installs pulseaudio and pulseaudio-utils)"
    exit 77
  fi
done

home=$(mktemp -d)
mkdir -m 0700 -p "$home/runtime"
pulseaudio -n --daemonize=no --exit-idle-time=-1 --disallow-exit --log-target=stderr \
  -L "module-null-sink sink_name=alarm" \
  -L "module-native-protocol-unix auth-anonymous=1 socket=$home/runtime/native" \
  >"$home/pulseaudio.log" 2>&1 </dev/null &
server=$!
trap 'kill "$server" 2>/dev/null || true; wait "$server" 2>/dev/null || true; rm -rf "$home"' EXIT

export HOME="$home" XDG_RUNTIME_DIR="$home/runtime" PULSE_SERVER="unix:$home/runtime/native"
for _ in $(seq 100); do
  pactl info >/dev/null 2>&1 && break
  if ! kill -0 "$server" 2>/dev/null; then break; fi
  sleep 0.05
done
if ! pactl info >/dev/null 2>&1; then
  echo "PulseAudio did not start:" >&2
  cat "$home/pulseaudio.log" >&2
  exit 1
fi

status=0
env -u DISPLAY -u WAYLAND_DISPLAY "$@" || status=$?
exit $status
