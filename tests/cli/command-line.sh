#!/bin/bash
# The executable's command line as a user or a script meets it: --help and
# --version answer without a desktop, and a start without a graphical
# session says so plainly and exits 1 (never Qt's abort). The man page
# documents what --help names.
# Usage: command-line.sh QUORVANTA_EXECUTABLE MAN_PAGE
set -u
app=$1
man_page=$2
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# A home of its own: nothing the program might write lands in the user's.
export HOME=$scratch XDG_CONFIG_HOME=$scratch/config XDG_DATA_HOME=$scratch/data XDG_STATE_HOME=$scratch/state

# run NAME ARGS...: runs the program with its output in $scratch/NAME.out and .err, status in $status.
run() {
    local name=$1
    shift
    timeout 60 "$@" > "$scratch/$name.out" 2> "$scratch/$name.err"
    status=$?
}

for option in --help -h; do
    run help env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$app" "$option"
    [[ $status == 0 ]] || fail "$option exited $status"
    for text in 'Usage: quorvanta' '--version' 'graphical desktop session' 'com.tarvel.quorvanta.conf' \
        'oauth.google.clientID' 'google.clientSecret' 'com.tarvel.quorvanta.credentials'; do
        grep -qF -- "$text" "$scratch/help.out" || fail "$option does not mention \"$text\""
    done
    [[ -s $scratch/help.err ]] && fail "$option wrote to stderr: $(cat "$scratch/help.err")"
done

run version env -u DISPLAY -u WAYLAND_DISPLAY "$app" --version
[[ $status == 0 ]] || fail "--version exited $status"
grep -qE '^Quorvanta [0-9.]+ \([0-9]+\)$' "$scratch/version.out" || fail "--version printed: $(cat "$scratch/version.out")"

# No display at all, and a display nobody answers on (the highest free number under /tmp/.X11-unix).
display=":$((900 + RANDOM % 90))"
while [[ -e /tmp/.X11-unix/X${display#:} ]]; do display=":$((${display#:} + 1))"; done
# A Wayland session whose XWayland and compositor are both gone: the app
# tries X11 first there, then Wayland.
for session in none unreachable wayland-unreachable; do
    if [[ $session == none ]]; then
        run "$session" env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$app"
    elif [[ $session == unreachable ]]; then
        run "$session" env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM DISPLAY="$display" "$app"
    else
        run "$session" env -u QT_QPA_PLATFORM XDG_SESSION_TYPE=wayland WAYLAND_DISPLAY=qv-no-compositor \
            DISPLAY="$display" "$app"
    fi
    [[ $status == 1 ]] || fail "without a session ($session) the exit status is $status, not 1"
    grep -qF 'needs a graphical desktop session' "$scratch/$session.err" \
        || fail "without a session ($session) stderr says: $(cat "$scratch/$session.err")"
    grep -qi 'reinstall' "$scratch/$session.err" && fail "without a session ($session) stderr still suggests reinstalling"
done

for text in '\-\-help' 'oauth.google.clientID' 'google.clientSecret' 'com.tarvel.quorvanta.credentials' \
    'com.tarvel.quorvanta.conf' 'graphical desktop session'; do
    grep -qF -- "$text" "$man_page" || fail "the man page does not mention \"$text\""
done

[[ $failures == 0 ]] && echo "command line: all checks passed"
exit $((failures > 0))
