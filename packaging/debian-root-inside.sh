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
fail() { echo "FAIL ($mode): $*"; exit 1; }

id ann > /dev/null 2>&1 || useradd --create-home --uid 4242 --shell /bin/sh ann

if [ "$mode" = bundle ]; then
  place="/home/ann/My Apps"
  mkdir -p "$place"
  tar -xzf /shared/bundle.tar.gz -C "$place"
  chown -R ann:ann /home/ann
  bundle="$place/Quorvanta"
  program="$bundle/bin/quorvanta"

  # Every library of every file: inside the bundle, or from the system: one
  # the bundle takes from it (the list), what those bring with them, or a
  # system copy of a lib/compat/ library that the launcher prefers because it
  # is not older. The program's own search path serves its libraries and
  # plugins; the launcher adds lib/compat/<group> where the system lacks GLib
  # or has an older C++ runtime (this root has the C++ runtime, not GLib).
  compat=""
  ldconfig -p | grep -q 'libglib-2\.0\.so\.0 ' || compat="$bundle/lib/compat/glib"
  system_re=$(grep -v '^#' "$system_list" | grep -v '^$' | paste -sd'|')
  traces=$(mktemp -d)
  checked=0
  while IFS= read -r -d '' file; do
    [ "$(head -c 4 "$file" | od -An -c | tr -d ' ')" = '177ELF' ] || continue
    checked=$((checked + 1))
    printf '%s\n' "$file" > "$traces/$checked.file"
    LD_LIBRARY_PATH="$bundle/lib${compat:+:$compat}" ldd "$file" > "$traces/$checked.ldd" 2>&1 || true
  done < <(find "$bundle" -type f -print0)
  declare -A from_system=()
  for copy in "$bundle"/lib/compat/*/*; do from_system[$(basename "$copy")]=1; done
  declare -A system_paths=()
  while read -r name _ path _; do
    case $path in "$bundle"/*|"") continue ;; esac
    echo "$name" | grep -Eq "$system_re" && system_paths[$path]=1
  done < <(cat "$traces"/*.ldd | grep '=> /')
  for path in "${!system_paths[@]}"; do
    while read -r name _; do from_system[$name]=1; done < <(ldd "$path" 2> /dev/null | grep '=> /')
  done
  problems=0
  for trace in "$traces"/*.ldd; do
    file=$(cat "${trace%.ldd}.file")
    while IFS= read -r line; do
      case $line in
        *"not found"*) echo "unresolved in ${file#"$bundle"/}: $line"; problems=$((problems + 1)) ;;
        *"=> /"*)
          name=$(echo "$line" | awk '{print $1}')
          path=$(echo "$line" | sed -e 's/.*=> //' -e 's/ (0x.*//')
          case $path in
            "$bundle"/*) ;;
            *) if ! echo "$name" | grep -Eq "$system_re" && [ -z "${from_system[$name]:-}" ]; then
                 echo "from the system but not meant to be, in ${file#"$bundle"/}: $name => $path"
                 problems=$((problems + 1))
               fi ;;
          esac ;;
      esac
    done < "$trace"
  done
  rm -rf "$traces"
  echo "ldd: $checked files of the bundle checked"
  [ $problems -eq 0 ] || fail "$problems libraries are not where they should be"
else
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
export XDG_RUNTIME_DIR=/tmp/runtime-ann
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
cd /
out=$("$program" --version) || { echo "FAIL: --version failed"; exit 1; }
echo "--version: $out"
case $out in
  "Quorvanta $version ("[0-9]*")") ;;
  *) echo "FAIL: --version said '$out'"; exit 1 ;;
esac

Xvfb ":$display" -screen 0 1280x800x24 -nolisten tcp > /tmp/xvfb.log 2>&1 &
xvfb=$!
for _ in $(seq 1 100); do [ -S "/tmp/.X11-unix/X$display" ] && break; sleep 0.1; done
[ -S "/tmp/.X11-unix/X$display" ] || { cat /tmp/xvfb.log; echo "FAIL: Xvfb did not start"; exit 1; }
export DISPLAY=":$display"

dbus-run-session -- bash -c '
  program=$1
  "$program" > /tmp/app.log 2>&1 &
  app=$!
  touch /shared/app-started
  for _ in $(seq 1 600); do
    [ -e /shared/window-checked ] && break
    kill -0 $app 2> /dev/null || break
    sleep 0.2
  done
  if ! kill -0 $app 2> /dev/null; then
    wait $app; echo "FAIL: the app ended by itself with $?"; tail -20 /tmp/app.log; exit 1
  fi
  kill -TERM $app
  wait $app
  status=$?
  [ $status -eq 0 ] || { echo "FAIL: the app ended with $status on SIGTERM"; tail -20 /tmp/app.log; exit 1; }
  echo "the app ended cleanly on SIGTERM"
' _ "$program"
status=$?
kill "$xvfb" 2> /dev/null
wait "$xvfb" 2> /dev/null
exit $status
EOF
setpriv --reuid=ann --regid=ann --init-groups env -i HOME=/home/ann USER=ann LOGNAME=ann PATH=/usr/bin:/bin LANG=C.UTF-8 \
  /bin/bash /tmp/run-app.sh "$program" "$version" "$display"
