#!/usr/bin/env bash
# Builds the portable bundle from a finished build and checks it as a user
# would use it: the archive holds one folder Quorvanta/ with the marker, and
# the unpacked copy runs --version from any folder.
# Usage: packaging/check-bundle.sh <build dir> <version>
set -euo pipefail
build=$(cd "$1" && pwd)
version=$2
name=Quorvanta-$version-linux-x86_64.tar.gz

command -v cpack > /dev/null || { echo "SKIPPED: cpack is not installed"; exit 77; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if ! cpack --config "$build/CPackConfig.cmake" -G TGZ -B "$work/out" > "$work/cpack.log" 2>&1; then
  cat "$work/cpack.log"; exit 1
fi
archive=$work/out/$name
[ -f "$archive" ] || { cat "$work/cpack.log"; ls "$work/out"; echo "no $name"; exit 1; }

outside=$(tar -tzf "$archive" | grep -v '^Quorvanta/' || true)
[ -z "$outside" ] || { echo "entries outside Quorvanta/:"; echo "$outside"; exit 1; }

place="$work/any folder/with spaces"
mkdir -p "$place"
tar -xzf "$archive" -C "$place"
bundle=$place/Quorvanta
for file in quorvanta.bundle bin/quorvanta share/applications/com.tarvel.quorvanta.desktop \
            share/icons/hicolor/scalable/apps/com.tarvel.quorvanta.svg; do
  [ -e "$bundle/$file" ] || { echo "missing in the bundle: $file"; exit 1; }
done

cd /
out=$("$bundle/bin/quorvanta" --version)
echo "--version: $out"
[ "$out" = "Quorvanta $version" ] || { echo "expected Quorvanta $version"; exit 1; }
echo "bundle checks passed"
