#!/usr/bin/env bash
# Makes Glass.oga, the app's own alarm chime: three sine partials of G6
# (1568 Hz and its 2nd and 3rd harmonics) that die away over one second.
# The committed file was made with this script; run it again to change the sound.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
sox -n -r 44100 -c 1 "$work/p1.wav" synth 1.0 sine 1568 fade l 0.004 1.0 0.95 vol 0.5
sox -n -r 44100 -c 1 "$work/p2.wav" synth 1.0 sine 3136 fade l 0.004 0.6 0.55 vol 0.22
sox -n -r 44100 -c 1 "$work/p3.wav" synth 1.0 sine 4704 fade l 0.002 0.3 0.28 vol 0.1
sox -m "$work/p1.wav" "$work/p2.wav" "$work/p3.wav" -t ogg -C 3 "$here/Glass.oga" gain -n -3
