#!/usr/bin/env bash
# Nothing a desktop run starts outlives it. Runs a host script (with its
# options) three times, with a command that fails, with one interrupted by
# SIGINT to the whole process group (Ctrl+C in a terminal) and with one whose
# host gets SIGTERM (a test runner's time limit), and checks after each that
# no process of that run is left: no X server, bus, window manager, panel,
# notification server, keyring, accessibility bus or command.
#   no-leftovers.sh host.sh [host options]
# e.g. no-leftovers.sh tests/desktop/with-panel.sh --notifications --keyring --accessibility
set -u
. "$(dirname "$0")/../testkit/test-session.sh"
host=("$@")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0

# Every process of a case carries the case's probe in its environment (the
# host passes its environment on to all it starts).
probe_of() { echo "QV_LEFTOVER_PROBE=$$-$1"; }

check_left() { # check_left CASE: no process carries the case's probe
  local case=$1 pid
  session_marked "$(probe_of "$case")"
  [ ${#SESSION_MARKED[@]} -eq 0 ] && return 0
  echo "FAIL: $case: ${#SESSION_MARKED[@]} process(es) of the run outlived it:"
  for pid in "${SESSION_MARKED[@]}"; do
    echo "  $pid $(tr '\0\n' '  ' <"/proc/$pid/cmdline" 2>/dev/null | cut -c1-120)"
  done
  session_stop "${SESSION_MARKED[@]}"
  failures=$((failures + 1))
}

# The host's status when it skipped: pass that on.
skip_if_skipped() {
  if [ "$1" = 77 ]; then
    echo "SKIPPED: the host is missing a component"
    exit 77
  fi
}

# 1. The command fails: the host ends with its status.
env "$(probe_of failed)" "${host[@]}" bash -c 'exit 3' >"$scratch/failed.log" 2>&1
status=$?
skip_if_skipped $status
[ $status = 3 ] || { echo "FAIL: failed: the host ended with $status, not the command's 3"; cat "$scratch/failed.log"; failures=$((failures + 1)); }
check_left failed

# 2 and 3. The command is running when the run is stopped. Job control gives
# each run a process group of its own, as a terminal does.
set -m
interrupt() { # interrupt CASE SIGNAL TARGET: TARGET is "group" (the host's process group) or "host"
  local case=$1 signal=$2 target=$3 pid deadline
  rm -f "$scratch/ready"
  env "$(probe_of "$case")" "${host[@]}" bash -c 'touch "$0"; exec sleep 600' "$scratch/ready" \
    >"$scratch/$case.log" 2>&1 &
  pid=$!
  deadline=$((SECONDS + 120))
  until [ -e "$scratch/ready" ]; do
    if ! kill -0 $pid 2>/dev/null; then
      wait $pid
      skip_if_skipped $?
      echo "FAIL: $case: the host ended before the command started"; cat "$scratch/$case.log"
      failures=$((failures + 1)); return
    fi
    if [ $SECONDS -ge $deadline ]; then
      echo "FAIL: $case: the command did not start"; cat "$scratch/$case.log"
      failures=$((failures + 1)); break
    fi
    sleep 0.1
  done
  if [ "$target" = group ]; then kill "-$signal" -- "-$pid"; else kill "-$signal" "$pid"; fi
  deadline=$((SECONDS + 60))
  while kill -0 $pid 2>/dev/null && [ $SECONDS -lt $deadline ]; do sleep 0.1; done
  if kill -0 $pid 2>/dev/null; then
    echo "FAIL: $case: the host did not end"
    failures=$((failures + 1))
    kill -KILL $pid
  fi
  wait $pid 2>/dev/null
  check_left "$case"
}
interrupt interrupted INT group
interrupt terminated TERM host
set +m

[ $failures -eq 0 ] || exit 1
echo "PASS"
