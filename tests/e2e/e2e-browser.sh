#!/bin/sh
# The browser of the end-to-end test: records every address it is asked to
# open (one a line in $QV_E2E_BROWSER_LOG). A consent page of a fake server on
# 127.0.0.1 (Google's sign-in, the Slack relay) is loaded by headless Chromium,
# which follows the page's redirect back to the app's loopback listener. The
# background run's pid goes to $QV_E2E_BROWSER_LOG.pids, so that the test
# waits for it to end (and to remove its profile) before removing its folders.
url=$1
log=${QV_E2E_BROWSER_LOG:-/dev/null}
printf '%s\n' "$url" >> "$log"
case "$url" in
  http://127.0.0.1:*/o/oauth2/v2/auth*|http://127.0.0.1:*/slack/authorize*)
    profile=$(mktemp -d)
    (
      chromium --headless --no-sandbox --disable-gpu --no-first-run --disable-background-networking \
        --disable-component-update --disable-sync --user-data-dir="$profile" --virtual-time-budget=5000 \
        --dump-dom "$url" > "$log.chromium" 2>&1
      rm -rf "$profile"
    ) > /dev/null 2>&1 &
    [ -n "${QV_E2E_BROWSER_LOG:-}" ] && printf '%s\n' "$!" >> "$QV_E2E_BROWSER_LOG.pids"
    ;;
esac
exit 0
