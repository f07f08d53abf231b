#!/bin/bash
# Every library of every file of an unpacked portable bundle is found where it
# should be: inside the bundle, or on the system when it is one the bundle
# takes from the system (the list), one that those bring with them, or a system
# copy of a lib/compat/ library (the launcher prefers a system copy that is not
# older). The program's own search path serves its libraries and plugins; the
# launcher adds lib/compat/glib where the system has no GLib, as here.
#
# One ldd a file, then one awk over all of their output: a bundle holds about a
# hundred files, and a process or two a line would cost minutes on a loaded
# machine. Prints each problem and the time taken; exits 1 on any problem.
# Used by check-bundle.sh (on the build machine) and debian-root-inside.sh (on
# minimal Debian systems).
#
# Usage: packaging/check-bundle-libraries.sh <bundle folder> <system libraries file>
set -euo pipefail
bundle=${1%/}
system_list=$2
started=$(date +%s%N)

compat=""
if ! ldconfig -p 2> /dev/null | grep -q 'libglib-2\.0\.so\.0 '; then compat="$bundle/lib/compat/glib"; fi
system_re=$(grep -v '^#' "$system_list" | grep -v '^$' | paste -sd'|')

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The dynamic loader lists a file's libraries as ldd does (ldd is a script
# around it that costs several processes a file).
loader=""
for candidate in /lib64/ld-linux-x86-64.so.2 /lib/ld-linux-aarch64.so.1; do
  if [ -x "$candidate" ]; then loader=$candidate; break; fi
done
list_libraries() {
  if [ -n "$loader" ]; then
    LD_LIBRARY_PATH="$bundle/lib${compat:+:$compat}" "$loader" --list "$1"
  else
    LD_LIBRARY_PATH="$bundle/lib${compat:+:$compat}" ldd "$1"
  fi
}

# The libraries of every ELF file, each file's lines after a "@@FILE <path>"
# line, a few files at a time.
checked=0
jobs=$(nproc 2> /dev/null || echo 2)
export LC_ALL=C
while IFS= read -r -d '' file; do
  magic=""
  IFS= read -r -N 4 magic < "$file" 2> /dev/null || true
  [ "$magic" = $'\x7fELF' ] || continue
  checked=$((checked + 1))
  { printf '@@FILE %s\n' "$file"; list_libraries "$file" 2>&1 || true; } > "$work/$checked.ldd" &
  if [ $((checked % jobs)) -eq 0 ]; then wait; fi
done < <(find "$bundle" -type f -print0)
wait
cat "$work"/*.ldd > "$work/ldd" 2> /dev/null || : > "$work/ldd"

# What the libraries the bundle takes from the system bring with them, and the
# names of the compat copies: both may come from the system.
for copy in "$bundle"/lib/compat/*/*; do
  [ -e "$copy" ] && printf '%s\n' "${copy##*/}"
done > "$work/allowed"
awk -v bundle="$bundle/" -v re="$system_re" '
  / => \// {
    name = $1; path = $0; sub(/.*=> /, "", path); sub(/ \(0x[0-9a-f]*\)$/, "", path)
    if (index(path, bundle) != 1 && name ~ re) print path
  }' "$work/ldd" | sort -u > "$work/system-paths"
while IFS= read -r path; do
  list_libraries "$path" 2> /dev/null | awk '/ => \// {print $1}' || true
done < "$work/system-paths" >> "$work/allowed"

awk -v bundle="$bundle/" -v re="$system_re" '
  FILENAME == ARGV[1] { allowed[$0] = 1; next }
  /^@@FILE / { file = substr($0, 8); if (index(file, bundle) == 1) file = substr(file, length(bundle) + 1); next }
  /not found/ { print "unresolved in " file ": " $0; problems++; next }
  / => \// {
    name = $1; path = $0; sub(/.*=> /, "", path); sub(/ \(0x[0-9a-f]*\)$/, "", path)
    if (index(path, bundle) == 1 || name ~ re || (name in allowed)) next
    print "from the system but not meant to be, in " file ": " name " => " path; problems++
  }
  END { if (problems) { print problems " libraries are not where they should be"; exit 1 } }
' "$work/allowed" "$work/ldd" || status=$?

elapsed=$((($(date +%s%N) - started) / 1000000))
echo "ldd: $checked files of the bundle checked in $((elapsed / 1000)).$((elapsed % 1000 / 100)) s"
exit "${status:-0}"
