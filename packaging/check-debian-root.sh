#!/usr/bin/env bash
# The portable bundle (and, on Debian 12, the Debian package) on a minimal
# Debian system: a root made by mmdebstrap --variant=minbase with only an X
# server (Xvfb), a session bus and fonts (and the GL loader libraries), no Qt
# and none of the app's other libraries. Inside it, as an ordinary user, the
# bundle is unpacked in a folder with spaces under the home folder and must:
# answer --version, have every library of every file in it found inside the
# bundle or among those it takes from the system, start, show its window (no
# tray there) with the app's window class and icon, and end with status 0 on
# SIGTERM. With --deb, the package is installed with apt and started the same
# way.
#
# The roots are kept between runs in $QV_TEST_ROOTS (default
# ${XDG_CACHE_HOME:-~/.cache}/quorvanta-test-roots), one per release, made
# again when the list of packages in them changes. Skipped (exit 77) when this
# is not run as root, a tool is missing, or the Debian mirror cannot be reached.
#
# Making a root takes minutes: scripts/test makes both with
# --prepare beside the build, before any test's time limit runs. A test that
# finds its root missing makes it itself.
#
# The outside waits for what the inside says (the app started, or the inside
# ended with its status), never for a time that the inside's own work
# (unpacking, the library check, apt) could use up; the test's time limit
# bounds the whole. A failure names the phase it happened in and keeps the
# app's log beside the test's output (bundle-debian<release>-<mode>.app.log
# in the working folder, or $QV_BUNDLE_LOG_DIR).
#
# Usage: packaging/check-debian-root.sh <12|13> <bundle .tar.gz> <version> <system libraries file> [--deb <package .deb>]
#        packaging/check-debian-root.sh --prepare <12|13>
set -euo pipefail
prepare_only=0
if [ "${1:-}" = "--prepare" ]; then prepare_only=1; shift; fi
release=$1
if [ $prepare_only = 0 ]; then
  bundle_archive=$(realpath "$2")
  version=$3
  system_list=$(realpath "$4")
  deb=""
  if [ "${5:-}" = "--deb" ]; then deb=$(realpath "$6"); fi
fi
here=$(cd "$(dirname "$0")" && pwd)
log_dir=${QV_BUNDLE_LOG_DIR:-$PWD}

skip() { echo "SKIPPED: $*"; exit 77; }
[ "$(id -u)" -eq 0 ] || skip "making and entering a Debian root needs root"
tools="mmdebstrap flock"
[ $prepare_only = 1 ] || tools="$tools unshare chroot mount xwininfo xprop"
for tool in $tools; do
  command -v "$tool" > /dev/null || skip "$tool is not installed (bash scripts/install-deps installs it)"
done
case $release in
  12) suite=bookworm ;;
  13) suite=trixie ;;
  *) echo "no Debian release $release"; exit 2 ;;
esac
mirror=${QV_DEBIAN_MIRROR:-http://deb.debian.org/debian}
cache=${QV_TEST_ROOTS:-${XDG_CACHE_HOME:-$HOME/.cache}/quorvanta-test-roots}
# What a desktop brings that the bundle takes from the system: the X server
# (with X11's and GL's libraries), the loaders of GL (EGL, OpenGL), a session
# bus, fontconfig and a font.
include=xvfb,dbus,fontconfig,fonts-dejavu-core,libegl1,libopengl0
root=$cache/debian-$release
mkdir -p "$cache"

# --- The root, made once and kept ---
(
  flock 9
  if [ ! -f "$root/.quorvanta-root" ] || [ "$(cat "$root/.quorvanta-root")" != "$suite $include" ]; then
    echo "making the Debian $release root in $root (once)"
    rm -rf "$root" "$root.new"
    log=$cache/debian-$release.log
    # mmdebstrap: the same minimal system as debootstrap's minbase, made
    # through apt in a third of the time.
    if ! mmdebstrap --variant=minbase --include="$include" "$suite" "$root.new" "$mirror" > "$log" 2>&1; then
      rm -rf "$root.new"
      if grep -qE "Failed getting release file|Couldn't download|Could not resolve|unable to fetch|Temporary failure resolving|Failed to fetch" "$log"; then
        skip "the Debian mirror $mirror cannot be reached"
      fi
      tail -30 "$log"; exit 1
    fi
    rm -f "$root.new"/var/cache/apt/archives/*.deb
    echo "$suite $include" > "$root.new/.quorvanta-root"
    mv "$root.new" "$root"
  fi
) 9> "$cache/debian-$release.lock"
if [ $prepare_only = 1 ]; then echo "the Debian $release root is ready in $root"; exit 0; fi

# --- One run inside a throwaway layer over the root ---
work=$(mktemp -d)
runner=""
cleanup() {
  [ -n "$runner" ] && kill "$runner" 2> /dev/null && wait "$runner" 2> /dev/null
  rm -rf "$work"
}
trap cleanup EXIT
shared=$work/shared
mkdir -p "$shared" "$work/layer" "$cache/debian-$release-archives"
cp "$here/debian-root-inside.sh" "$here/check-bundle-libraries.sh" "$system_list" "$shared/"
cp "$bundle_archive" "$shared/bundle.tar.gz"
[ -z "$deb" ] || cp "$deb" "$shared/quorvanta.deb"
chmod -R a+rX "$shared"
chmod 1777 "$shared"

# A display number no X server of this machine uses: the root's X server
# listens on the same abstract socket names as the machine's.
free_display() {
  local n
  for n in $(seq $((100 + RANDOM % 400)) 600); do
    [ -e "/tmp/.X$n-lock" ] && continue
    grep -q "@/tmp/.X11-unix/X$n\$" /proc/net/unix && continue
    echo "$n"; return
  done
}

# Runs debian-root-inside.sh <mode> in the root (in a mount namespace of its
# own: the layer, /proc, /tmp and /shared vanish with it, and an environment
# of its own: nothing of the caller's, such as a TMPDIR the root lacks, goes
# in), checks the window from outside once the app says it has started, and
# gives the inside's status. The inside writes the phase it is in to
# /shared/phase.
run_inside() {
  local mode=$1 display status=0 phase id=""
  display=$(free_display)
  rm -f "$shared"/app-* "$shared"/window-* "$shared/app.log"
  echo "before the start" > "$shared/phase"
  chmod 666 "$shared/phase"
  unshare --mount --fork --kill-child bash -c '
    set -e
    layer=$1 root=$2 shared=$3 archives=$4
    mount -t tmpfs tmpfs "$layer"
    mkdir -p "$layer/upper" "$layer/work" "$layer/root"
    mount -t overlay overlay -o "lowerdir=$root,upperdir=$layer/upper,workdir=$layer/work" "$layer/root"
    mount -t proc proc "$layer/root/proc"
    mount -t tmpfs tmpfs "$layer/root/tmp"
    mount -t tmpfs tmpfs "$layer/root/dev/shm"
    mkdir -p "$layer/root/shared" && mount --bind "$shared" "$layer/root/shared"
    mount --bind "$archives" "$layer/root/var/cache/apt/archives"
    cp /etc/resolv.conf "$layer/root/etc/resolv.conf" 2>/dev/null || true
    shift 4
    exec env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 TERM=dumb \
      chroot "$layer/root" /bin/bash /shared/debian-root-inside.sh "$@"
  ' _ "$work/layer" "$root" "$shared" "$cache/debian-$release-archives" \
    "$mode" "$version" "$display" "$(basename "$system_list")" &
  runner=$!

  # Until the app has started or the inside has ended, however long its own
  # work takes.
  while [ ! -e "$shared/app-started" ] && kill -0 "$runner" 2> /dev/null; do sleep 0.2; done
  if [ -e "$shared/app-started" ]; then
    # The window named Quorvanta, with its class (the tree lists it in
    # parentheses) and, once Qt has set it, its icon. The app has this long
    # to show it on a loaded machine; the inside waits for window-checked as
    # long as the app runs.
    local deadline=$((SECONDS + 300))
    while [ $SECONDS -lt $deadline ] && kill -0 "$runner" 2> /dev/null; do
      id=$(DISPLAY=":$display" xwininfo -root -tree 2> /dev/null | awk '/"Quorvanta": \(/ {print $1; exit}')
      if [ -n "$id" ]; then
        DISPLAY=":$display" xwininfo -root -tree 2> /dev/null | grep -F "$id " | head -1 > "$shared/window-class"
        DISPLAY=":$display" xprop -id "$id" _NET_WM_ICON 2>&1 | head -c 200 > "$shared/window-icon" || true
        grep -q '_NET_WM_ICON(CARDINAL) =' "$shared/window-icon" &&
          grep -q '"Quorvanta": ("quorvanta" "Quorvanta")' "$shared/window-class" && break
      fi
      sleep 0.3
    done
    touch "$shared/window-checked"
  fi
  wait "$runner" || status=$?
  runner=""
  phase=$(cat "$shared/phase" 2> /dev/null || echo unknown)
  if [ -s "$shared/app.log" ]; then cp "$shared/app.log" "$log_dir/bundle-debian$release-$mode.app.log" 2> /dev/null || true; fi
  if [ $status -eq 0 ] && [ -z "$id" ]; then
    echo "FAIL ($mode, phase: window): no window named Quorvanta appeared"; status=1
  elif [ $status -eq 0 ] && ! grep -q '"Quorvanta": ("quorvanta" "Quorvanta")' "$shared/window-class"; then
    echo "FAIL ($mode, phase: window): window class: $(cat "$shared/window-class")"; status=1
  elif [ $status -eq 0 ] && ! grep -q '_NET_WM_ICON(CARDINAL) =' "$shared/window-icon"; then
    echo "FAIL ($mode, phase: window): the window carries no icon: $(cat "$shared/window-icon")"; status=1
  elif [ $status -ne 0 ]; then
    echo "FAIL ($mode): the inside ended with status $status in the phase: $phase"
  fi
  if [ $status -ne 0 ]; then
    if [ -s "$shared/app.log" ]; then
      echo "-- the app's log (kept in $log_dir/bundle-debian$release-$mode.app.log), last lines:"
      tail -40 "$shared/app.log"
    else
      echo "-- the app wrote no log"
    fi
    return $status
  fi
  echo "window: $(sed 's/^ *//' "$shared/window-class")"
}

echo "== Debian $release: the bundle"
run_inside bundle
if [ -n "$deb" ]; then
  echo "== Debian $release: the package"
  run_inside deb
fi
echo "Debian $release checks passed"
