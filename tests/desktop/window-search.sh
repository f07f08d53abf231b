# Finding X windows from the desktop scripts (sourced, not run).
#
# `xdotool search` walks the whole window tree and ends at the first X error:
# a window of any program that goes away while the walk is on it (a panel
# applet's input window, a menu, the process of a second start closing) ends
# the search with BadWindow, no result and the same exit status as "nothing
# matched". A script that read that as "no such window" saw a shown popup as
# closed. A search that ended on an X error is run again.

window_search_tries=${window_search_tries:-20}

# window_search XDOTOOL-SEARCH-ARGUMENTS...: the ids of the matching windows,
# one a line; fails when none matched.
window_search() {
  local try out
  for ((try = 0; try < window_search_tries; try++)); do
    out=$(xdotool search "$@" 2>&1)
    case $out in
      *"X Error"*) sleep 0.02; continue ;;
    esac
    out=$(grep -E '^[0-9]+$' <<<"$out")
    [ -n "$out" ] || return 1
    echo "$out"
    return 0
  done
  return 1
}

# window_box ID: "X Y W H" of a window, empty when it is gone.
window_box() {
  xwininfo -id "$1" 2>/dev/null | awk '/Absolute upper-left X/{x=$NF} /Absolute upper-left Y/{y=$NF} /Width:/{w=$NF}
    /Height:/{h=$NF} END{ if (w != "") print x, y, w, h }'
}
