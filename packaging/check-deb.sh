#!/usr/bin/env bash
# Builds the Debian package from a finished build and checks it as Debian's
# own tools do: it unpacks into a scratch root, its executable answers
# --version, its dependencies were found, its desktop entry and metainfo
# validate and lintian reports no error. A missing tool skips its check with
# a message (the whole check when the package cannot be made).
# Usage: packaging/check-deb.sh <build dir>
set -euo pipefail
build=$(cd "$1" && pwd)
id=com.tarvel.quorvanta

skip() { echo "SKIPPED: $*"; exit 77; }
for tool in cpack dpkg-deb dpkg-shlibdeps; do
  command -v "$tool" > /dev/null || skip "$tool is not installed"
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if ! cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/out" > "$work/cpack.log" 2>&1; then
  cat "$work/cpack.log"; exit 1
fi
deb=$(find "$work/out" -maxdepth 1 -name '*.deb' | head -1)
[ -n "$deb" ] || { cat "$work/cpack.log"; echo "no package was made"; exit 1; }
echo "package: $(basename "$deb")"
dpkg-deb --field "$deb" Package Version Architecture Depends Recommends
# Qt's Wayland plugin, else the app runs through XWayland in a Wayland session.
dpkg-deb --field "$deb" Recommends | grep -qw qt6-wayland || { echo "the package does not recommend qt6-wayland"; exit 1; }

dpkg -x "$deb" "$work/root"
root=$work/root

version=$("$root/usr/bin/quorvanta" --version)
echo "--version: $version"
[[ $version == "Quorvanta "* ]] || { echo "unexpected --version output"; exit 1; }

missing=0
for file in usr/share/applications/$id.desktop usr/share/metainfo/$id.metainfo.xml \
            usr/share/icons/hicolor/scalable/apps/$id.svg usr/share/quorvanta/translations/quorvanta_ko.qm \
            usr/share/doc/quorvanta/copyright usr/share/doc/quorvanta/changelog.gz; do
  [ -f "$root/$file" ] || { echo "missing: /$file"; missing=1; }
done
for size in 16 22 24 32 48 64 128 256; do
  png=$root/usr/share/icons/hicolor/${size}x${size}/apps/$id.png
  [ -f "$png" ] || { echo "missing: $png"; missing=1; }
done
# The package is no bundle: its copy is never moved.
[ ! -e "$root/usr/quorvanta.bundle" ] || { echo "the package carries the bundle marker"; missing=1; }
[ $missing -eq 0 ]

# dpkg-shlibdeps found the libraries the executable links.
dpkg-deb --field "$deb" Depends | grep -q 'libqt6core6' || { echo "Depends lacks the Qt libraries"; exit 1; }

if command -v desktop-file-validate > /dev/null; then
  desktop-file-validate "$root/usr/share/applications/$id.desktop"
else
  echo "SKIPPED: desktop-file-validate is not installed"
fi
if command -v appstreamcli > /dev/null; then
  appstreamcli validate --no-net "$root/usr/share/metainfo/$id.metainfo.xml"
else
  echo "SKIPPED: appstreamcli is not installed"
fi
if command -v lintian > /dev/null; then
  lintian --fail-on error "$deb"
else
  echo "SKIPPED: lintian is not installed"
fi
echo "package checks passed"
