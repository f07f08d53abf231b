#!/usr/bin/env bash
# The desktop scripts' window lookup (window-search.sh) while other programs'
# windows come and go (run inside with-panel.sh --no-panel): a window that is
# shown the whole time is found by every lookup, and one that is not there is
# never found. Without the lookup's second try, about one search in six ends
# on a BadWindow of a window that went away during the walk.
#   window-search-under-churn.sh
set -u
here=$(cd "$(dirname "$0")" && pwd)
. "$here/window-search.sh"
for tool in xdotool xwininfo xmessage; do
  command -v "$tool" >/dev/null 2>&1 || { echo "SKIPPED: $tool is not installed (bash scripts/install-deps installs it)"; exit 77; }
done

shown_pid="" churn_pid=""
cleanup() {
  [ -n "$churn_pid" ] && kill "$churn_pid" 2>/dev/null && wait "$churn_pid" 2>/dev/null
  [ -n "$shown_pid" ] && kill "$shown_pid" 2>/dev/null
  return 0
}
trap cleanup EXIT

xmessage -geometry 200x80+100+100 -title 'Shown all along' 'shown' 2>/dev/null &
shown_pid=$!
for _ in $(seq 1 100); do
  [ -n "$(window_search --onlyvisible --name '^Shown all along$')" ] && break
  sleep 0.1
done
[ -n "$(window_search --onlyvisible --name '^Shown all along$')" ] || { echo "FAIL: the window never showed"; exit 1; }

# Another program opens and closes a window again and again.
(
  while :; do
    xmessage -geometry 120x40+400+100 -title 'Coming and going' 'x' 2>/dev/null &
    p=$!
    sleep 0.05
    kill "$p" 2>/dev/null
    wait "$p" 2>/dev/null
  done
) &
churn_pid=$!
sleep 0.5

lookups=60 found=0 boxes=0 phantom=0
for _ in $(seq 1 $lookups); do
  id=$(window_search --onlyvisible --name '^Shown all along$' | head -1)
  if [ -n "$id" ]; then
    found=$((found + 1))
    [ -n "$(window_box "$id")" ] && boxes=$((boxes + 1))
  fi
  [ -n "$(window_search --onlyvisible --name '^Never shown$')" ] && phantom=$((phantom + 1))
done
echo "found $found of $lookups, measured $boxes, found a window that is not there $phantom times"
[ "$found" = "$lookups" ] && [ "$boxes" = "$lookups" ] && [ "$phantom" = 0 ] || { echo "FAIL"; exit 1; }
echo PASS
