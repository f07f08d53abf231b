#!/usr/bin/env bash
# Checks the portable bundle as made by CPack (the `packages` test fixture)
# as a user would use it: the archive holds one folder Quorvanta/ with the
# marker, no entry writable by others or set-id; the folder is self-contained
# (the launcher, the program with its own library search path, qt.conf, Qt's
# plugins, lib/ without any library the bundle takes from the system, the C++
# runtime and GLib apart in lib/compat/); the unpacked copy runs --version
# from a folder with spaces, through a link to its launcher too. Its start on
# minimal Debian systems is check-debian-root.sh.
# With an unpacker (tests/update-kill's program), the archive must also unpack
# as an update of it would, and that copy must answer --version too.
# Usage: packaging/check-bundle.sh <bundle .tar.gz> <version> <system libraries file> [<unpacker>]
set -euo pipefail
archive=$1
version=$2
system_list=$3
here=$(cd "$(dirname "$0")" && pwd)
unpacker=${4:-}
[ -f "$archive" ] || { echo "no bundle at $archive"; exit 1; }
fail() { echo "FAIL: $*"; exit 1; }

outside=$(tar -tzf "$archive" | grep -v '^Quorvanta/' || true)
[ -z "$outside" ] || fail "entries outside Quorvanta/: $outside"
# Modes as the updater's unpacker would leave them: nothing set-id or writable by others.
loose=$(tar -tvzf "$archive" | awk '$1 !~ /^l/ && (substr($1, 9, 1) == "w" || $1 ~ /[sS]/)' || true)
[ -z "$loose" ] || fail "entries writable by others or set-id:
$loose"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
place="$work/any folder/with spaces"
mkdir -p "$place"
tar -xzf "$archive" -C "$place"
bundle=$place/Quorvanta
for file in quorvanta.bundle bin/quorvanta libexec/quorvanta libexec/qt.conf \
            share/applications/com.tarvel.quorvanta.desktop share/icons/hicolor/scalable/apps/com.tarvel.quorvanta.svg \
            plugins/platforms/libqxcb.so plugins/platforms/libqwayland-generic.so plugins/wayland-shell-integration/libxdg-shell.so \
            plugins/imageformats/libqsvg.so plugins/iconengines/libqsvgicon.so plugins/tls/libqopensslbackend.so \
            plugins/platforminputcontexts/libibusplatforminputcontextplugin.so \
            lib/libQt6Core.so.6 lib/libQt6XcbQpa.so.6 lib/libQt6WaylandClient.so.6 lib/libicuuc.so.72 lib/libsodium.so.23 \
            lib/libarchive.so.13 lib/compat/cxx/libstdc++.so.6 lib/compat/glib/libglib-2.0.so.0; do
  [ -e "$bundle/$file" ] || fail "missing in the bundle: $file"
done

# Every library every file of the bundle needs is in it or is one the bundle
# takes from the system (a file list names only what must be there; this finds
# what is missing).
bash "$here/check-bundle-libraries.sh" "$bundle" "$system_list" ||
  fail "the bundle's libraries are not where they should be"
# And it notices one taken away, which this machine's own copy would stand in for.
mv "$bundle/lib/libxkbcommon-x11.so.0" "$work/"
if bash "$here/check-bundle-libraries.sh" "$bundle" "$system_list" > "$work/without.log" 2>&1 ||
   ! grep -q 'libxkbcommon-x11.so.0 => /' "$work/without.log"; then
  cat "$work/without.log"; fail "the library check passes a bundle without lib/libxkbcommon-x11.so.0"
fi
mv "$work/libxkbcommon-x11.so.0" "$bundle/lib/"

# Nothing the bundle takes from the system is carried.
system_re=$(grep -v '^#' "$system_list" | grep -v '^$' | paste -sd'|')
carried=$(find "$bundle/lib" -type f -printf '%f\n' | grep -E "$system_re" || true)
[ -z "$carried" ] || fail "libraries the system provides are in the bundle: $carried"

# The program finds lib/ itself, for its plugins' libraries too (DT_RPATH);
# the launcher needs the C library alone.
readelf -d "$bundle/libexec/quorvanta" | grep -q '(RPATH).*\[\$ORIGIN/\.\./lib\]' ||
  fail "libexec/quorvanta has no RPATH \$ORIGIN/../lib: $(readelf -d "$bundle/libexec/quorvanta" | grep -i path)"
needed=$(readelf -d "$bundle/bin/quorvanta" | awk '/NEEDED/ {print $5}' | tr -d '[]' | sort | tr '\n' ' ')
[ "$needed" = "libc.so.6 " ] || fail "the launcher needs more than the C library: $needed"

cd /
for program in "$bundle/bin/quorvanta" "$work/link-to-quorvanta"; do
  [ "$program" = "$bundle/bin/quorvanta" ] || ln -s "$bundle/bin/quorvanta" "$program"
  out=$("$program" --version)
  echo "--version: $out"
  [[ $out =~ ^Quorvanta\ ${version//./\\.}\ \([0-9]+\)$ ]] || fail "expected Quorvanta $version (<build>)"
done
if [ -n "$unpacker" ]; then
  mkdir "$work/as an update"
  "$unpacker" --unpack "$archive" "$work/as an update" || fail "the updater's unpacker refuses the bundle"
  out=$("$work/as an update/Quorvanta/bin/quorvanta" --version)
  [[ $out =~ ^Quorvanta\ ${version//./\\.}\ \([0-9]+\)$ ]] || fail "the copy unpacked as an update answers '$out'"
  echo "unpacked as an update: $out"
fi
echo "bundle checks passed ($(du -sh "$bundle" | cut -f1) unpacked, $(du -h "$archive" | cut -f1) packed)"
