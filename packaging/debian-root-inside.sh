#!/bin/bash
# Run by check-debian-root.sh inside the minimal Debian root, as root, with
# the test's files in /shared:
#   debian-root-inside.sh bundle|deb <version> <display> <system libraries file>
# "bundle": unpacks the bundle under the user's home in a folder with spaces
# and checks every library of every file in it; "deb": installs the package
# with apt. Then, as the user, on an X server of its own and a session bus:
# --version, the start (the outside checks the window, then writes
# /shared/window-checked), and a clean end on SIGTERM.
set -euo pipefail
mode=$1 version=$2 display=$3 system_list=/shared/$4
# The phase the outside names when this ends with a failure.
phase() { echo "$1" > /shared/phase; echo "== $mode: $1"; }
fail() { echo "FAIL ($mode, phase: $(cat /shared/phase)): $*"; exit 1; }

id ann > /dev/null 2>&1 || useradd --create-home --uid 4242 --shell /bin/sh ann

if [ "$mode" = bundle ]; then
  phase unpacking
  place="/home/ann/My Apps"
  mkdir -p "$place"
  tar -xzf /shared/bundle.tar.gz -C "$place" || fail "the bundle does not unpack"
  chown -R ann:ann /home/ann
  bundle="$place/Quorvanta"
  program="$bundle/bin/quorvanta"

  # Every library of every file (this root has the C++ runtime, not GLib).
  phase libraries
  bash /shared/check-bundle-libraries.sh "$bundle" "$system_list" || fail "the bundle's libraries are not where they should be"
else
  phase installing
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq > /tmp/apt.log 2>&1 || { cat /tmp/apt.log; fail "apt-get update failed"; }
  apt-get install -y -qq --no-install-recommends /shared/quorvanta.deb > /tmp/apt.log 2>&1 ||
    { tail -30 /tmp/apt.log; fail "the package does not install with apt"; }
  program=/usr/bin/quorvanta
fi

# As the user, from /, on an X server and a session bus of its own.
cat > /tmp/run-app.sh << 'EOF'
set -u
program=$1 version=$2 display=$3
phase() { echo "$1" > /shared/phase; echo "== $1"; }
export XDG_RUNTIME_DIR=/tmp/runtime-ann
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
cd /
phase version
out=$("$program" --version) || { echo "FAIL: --version failed"; exit 1; }
echo "--version: $out"
case $out in
  "Quorvanta $version ("[0-9]*")") ;;
  *) echo "FAIL: --version said '$out'"; exit 1 ;;
esac

phase "X server"
Xvfb ":$display" -screen 0 1280x800x24 -nolisten tcp > /tmp/xvfb.log 2>&1 &
xvfb=$!
# Until its socket is there or it has ended.
while [ ! -S "/tmp/.X11-unix/X$display" ] && kill -0 "$xvfb" 2> /dev/null; do sleep 0.1; done
[ -S "/tmp/.X11-unix/X$display" ] || { cat /tmp/xvfb.log; echo "FAIL: Xvfb did not start"; exit 1; }
export DISPLAY=":$display"

phase start
dbus-run-session -- bash -c '
  program=$1
  "$program" > /shared/app.log 2>&1 &
  app=$!
  echo window > /shared/phase
  touch /shared/app-started
  # The outside looks for the window and then writes window-checked.
  while [ ! -e /shared/window-checked ] && kill -0 $app 2> /dev/null; do sleep 0.2; done
  if ! kill -0 $app 2> /dev/null; then
    wait $app; echo "FAIL: the app ended by itself with $?"; exit 1
  fi
  echo end > /shared/phase
  kill -TERM $app
  wait $app
  status=$?
  [ $status -eq 0 ] || { echo "FAIL: the app ended with $status on SIGTERM"; exit 1; }
  echo "the app ended cleanly on SIGTERM"
' _ "$program"
status=$?
kill "$xvfb" 2> /dev/null
wait "$xvfb" 2> /dev/null
exit $status
EOF
setpriv --reuid=ann --regid=ann --init-groups env -i HOME=/home/ann USER=ann LOGNAME=ann PATH=/usr/bin:/bin LANG=C.UTF-8 \
  /bin/bash /tmp/run-app.sh "$program" "$version" "$display"
