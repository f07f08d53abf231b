#!/usr/bin/env bash
# The portable bundle (and, on Debian 12, the Debian package) on a minimal
# Debian system: a root made by debootstrap --variant=minbase with only an X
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
# Usage: packaging/check-debian-root.sh <12|13> <bundle .tar.gz> <version> <system libraries file> [--deb <package .deb>]
set -euo pipefail
release=$1
bundle_archive=$(realpath "$2")
version=$3
system_list=$(realpath "$4")
deb=""
if [ "${5:-}" = "--deb" ]; then deb=$(realpath "$6"); fi
here=$(cd "$(dirname "$0")" && pwd)

skip() { echo "SKIPPED: $*"; exit 77; }
[ "$(id -u)" -eq 0 ] || skip "making and entering a Debian root needs root"
for tool in debootstrap unshare chroot flock mount xwininfo xprop; do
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
    if ! debootstrap --variant=minbase --include="$include" "$suite" "$root.new" "$mirror" > "$log" 2>&1; then
      rm -rf "$root.new"
      if grep -qE "Failed getting release file|Couldn't download|Could not resolve|unable to fetch" "$log"; then
        skip "the Debian mirror $mirror cannot be reached"
      fi
      tail -30 "$log"; exit 1
    fi
    rm -f "$root.new"/var/cache/apt/archives/*.deb
    echo "$suite $include" > "$root.new/.quorvanta-root"
    mv "$root.new" "$root"
  fi
) 9> "$cache/debian-$release.lock"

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
cp "$here/debian-root-inside.sh" "$system_list" "$shared/"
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
# own: the layer, /proc, /tmp and /shared vanish with it), checks the window
# from outside when the app says it has started, and gives the inside's status.
run_inside() {
  local mode=$1 display
  display=$(free_display)
  rm -f "$shared"/app-* "$shared"/window-*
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
    exec chroot "$layer/root" /bin/bash /shared/debian-root-inside.sh "$@"
  ' _ "$work/layer" "$root" "$shared" "$cache/debian-$release-archives" \
    "$mode" "$version" "$display" "$(basename "$system_list")" &
  runner=$!

  # The window, seen from outside with the machine's X tools.
  local deadline=$((SECONDS + 120)) id=""
  until [ -e "$shared/app-started" ]; do
    kill -0 "$runner" 2> /dev/null || break
    [ $SECONDS -lt $deadline ] || break
    sleep 0.2
  done
  if [ -e "$shared/app-started" ]; then
    # The window named Quorvanta, with its class (the tree lists it in
    # parentheses) and, once Qt has set it, its icon.
    deadline=$((SECONDS + 60))
    while [ $SECONDS -lt $deadline ]; do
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
  local status=0
  wait "$runner" || status=$?
  runner=""
  [ $status -eq 0 ] || return $status
  [ -n "$id" ] || { echo "FAIL ($mode): no window named Quorvanta appeared"; return 1; }
  grep -q '"Quorvanta": ("quorvanta" "Quorvanta")' "$shared/window-class" ||
    { echo "FAIL ($mode): window class: $(cat "$shared/window-class")"; return 1; }
  grep -q '_NET_WM_ICON(CARDINAL) =' "$shared/window-icon" ||
    { echo "FAIL ($mode): the window carries no icon: $(cat "$shared/window-icon")"; return 1; }
  echo "window: $(sed 's/^ *//' "$shared/window-class")"
}

echo "== Debian $release: the bundle"
run_inside bundle
if [ -n "$deb" ]; then
  echo "== Debian $release: the package"
  run_inside deb
fi
echo "Debian $release checks passed"
