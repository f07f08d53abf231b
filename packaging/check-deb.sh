#!/usr/bin/env bash
# Checks the Debian package as made by CPack (the `packages` test fixture) as
# Debian's own tools do: it unpacks into a scratch root, its executable
# answers --version and carries no library search path, its dependencies were
# found (and the plugins it loads at run time are recommended), its desktop
# entry and metainfo validate, and lintian reports neither error nor warning.
# A missing tool skips its check with a message.
# Usage: packaging/check-deb.sh <folder holding the .deb>
set -euo pipefail
packages=$1
id=com.tarvel.quorvanta

skip() { echo "SKIPPED: $*"; exit 77; }
for tool in dpkg-deb readelf; do
  command -v "$tool" > /dev/null || skip "$tool is not installed"
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
deb=$(find "$packages" -maxdepth 1 -name '*.deb' | head -1)
[ -n "$deb" ] || { echo "no package in $packages"; exit 1; }
echo "package: $(basename "$deb")"
dpkg-deb --field "$deb" Package Version Architecture Depends Recommends
# Qt's Wayland plugin, else the app runs through XWayland in a Wayland session.
dpkg-deb --field "$deb" Recommends | grep -qw qt6-wayland || { echo "the package does not recommend qt6-wayland"; exit 1; }

dpkg -x "$deb" "$work/root"
root=$work/root

version=$("$root/usr/bin/quorvanta" --version)
echo "--version: $version"
[[ $version =~ ^Quorvanta\ [0-9.]+\ \([0-9]+\)$ ]] || { echo "unexpected --version output"; exit 1; }
# Found by the system's loader alone; made read-only after relocation, at once.
if readelf -d "$root/usr/bin/quorvanta" | grep -Eq '\((RPATH|RUNPATH)\)'; then
  echo "the packaged program carries a library search path"; exit 1
fi
readelf -d "$root/usr/bin/quorvanta" | grep -Eq 'BIND_NOW|FLAGS_1.* NOW' || { echo "the program is not linked with -z now"; exit 1; }
readelf -l "$root/usr/bin/quorvanta" | grep -q 'GNU_RELRO' || { echo "the program is not linked with -z relro"; exit 1; }

missing=0
for file in usr/share/applications/$id.desktop usr/share/metainfo/$id.metainfo.xml \
            usr/share/icons/hicolor/scalable/apps/$id.svg usr/share/quorvanta/translations/quorvanta_ko.qm \
            usr/share/doc/quorvanta/copyright usr/share/doc/quorvanta/changelog.gz usr/share/man/man1/quorvanta.1.gz; do
  [ -f "$root/$file" ] || { echo "missing: /$file"; missing=1; }
done
for size in 16 22 24 32 48 64 128 256; do
  png=$root/usr/share/icons/hicolor/${size}x${size}/apps/$id.png
  [ -f "$png" ] || { echo "missing: $png"; missing=1; }
done
# The package is no bundle: its copy is never moved.
[ ! -e "$root/usr/quorvanta.bundle" ] || { echo "the package carries the bundle marker"; missing=1; }
[ $missing -eq 0 ]

# dpkg-shlibdeps found the libraries the executable links; what is loaded at
# run time is recommended; nothing the app never loads is required.
depends=$(dpkg-deb --field "$deb" Depends)
recommends=$(dpkg-deb --field "$deb" Recommends)
[[ $depends == *libqt6core6* ]] || { echo "Depends lacks the Qt libraries"; exit 1; }
[[ $depends != *qt6-qpa-plugins* ]] || { echo "Depends names qt6-qpa-plugins, which brings nothing the app uses"; exit 1; }
for wanted in qt6-wayland gnome-keyring xdg-utils fonts-noto-cjk; do
  [[ $recommends == *$wanted* ]] || { echo "Recommends lacks $wanted"; exit 1; }
done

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
  lintian --fail-on error,warning --display-level '>=warning' "$deb"
else
  echo "SKIPPED: lintian is not installed"
fi
echo "package checks passed"
