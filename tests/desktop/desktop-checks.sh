#!/usr/bin/env bash
# The same checks of the application on every desktop, run inside a desktop
# host (with-panel.sh, with-xfce.sh, with-plasma.sh, with-lxqt.sh,
# with-gnome.sh, with-i3.sh, with-sway.sh):
#   desktop-checks.sh DESKTOP APP WORLD
# DESKTOP names the host's row in desktops.table (what the host does: its
# tray, where it draws the title, its panel, how a click opens the app, its
# notification server); APP is the shipped executable, used for a second
# start; WORLD the program that runs the app signed in against the test
# kit's fake servers with a meeting a few minutes away (desktop_world).
#
# The app is driven as a user drives it: the pointer on the host's own icon,
# keys typed, the host's menu and notification server. Each check writes one
# line `name=ok|FAIL (what was seen)` to results.txt, beside a screenshot of
# each step, in $QV_SCREENSHOT_DIR/desktop-DESKTOP/. Exits 1 when a check
# failed, 77 when a tool is missing.
set -u
here=$(cd "$(dirname "$0")" && pwd)
. "$here/window-search.sh"
desktop=$1 app=$2 world=$3
started_ms=$(($(date +%s%N) / 1000000))

row=$(awk -v d="$desktop" '$1 == d' "$here/desktops.table")
[ -n "$row" ] || { echo "FAIL: no row for $desktop in desktops.table"; exit 1; }
read -r _ tray title panel open_way menu_way shortcut_form alert_way _ <<<"$row"
server_name=$(awk -v d="$desktop" '$1 == d { for (i = 9; i <= NF - 2; i++) s = s (s ? " " : "") $i; print s }' "$here/desktops.table")
server_default=$(awk -v d="$desktop" '$1 == d { print $(NF - 1) }' "$here/desktops.table")
platform=$(awk -v d="$desktop" '$1 == d { print $NF }' "$here/desktops.table")
# Both starts of the app on the row's platform; "-" leaves the app its own choice.
if [ "$platform" = - ]; then unset QT_QPA_PLATFORM; else export QT_QPA_PLATFORM=$platform; fi

backend=${QV_DESKTOP_BACKEND:-x11}
need=(dbus-send dbus-monitor gdbus convert compare)
if [ "$backend" = sway ]; then need+=(swaymsg grim wtype xdotool python3); else need+=(xdotool xwininfo xprop import xmessage); fi
for tool in "${need[@]}"; do
  command -v "$tool" >/dev/null 2>&1 || { echo "SKIPPED: $tool is not installed (bash scripts/install-deps installs it)"; exit 77; }
done

out=${QV_SCREENSHOT_DIR:-${TMPDIR:-/tmp}}/desktop-$desktop
# A run that failed is kept beside the next one (the test command runs a
# failed test once more), so that its pictures and logs can still be read.
if grep -q '=FAIL' "$out/results.txt" 2>/dev/null; then
  rm -rf "$out.failed" && mv "$out" "$out.failed"
fi
rm -rf "$out"
mkdir -p "$out"
results=$out/results.txt
work=$(mktemp -d)
failures=0
world_pid="" monitor_pid="" other_pid=""
cleanup() {
  local status=$?
  [ -n "$other_pid" ] && kill "$other_pid" 2>/dev/null
  # The app's log lives in the world's home, which goes when the world stops.
  [ "$status" != 0 ] && [ -n "${app_log:-}" ] && cp "$app_log" "$work/app.log" 2>/dev/null
  [ -n "$world_pid" ] && { touch "$work/stop"; wait "$world_pid" 2>/dev/null; }
  [ -n "$monitor_pid" ] && kill "$monitor_pid" 2>/dev/null
  cp "$work/notify.log" "$out/notify.log" 2>/dev/null
  # A failed run keeps what the app and the desktop's parts wrote.
  if [ "$status" != 0 ]; then
    mkdir -p "$out/logs"
    cp "$work"/*.log "$out/logs/" 2>/dev/null
    [ -n "${QV_SESSION_LOGS:-}" ] && cp "$QV_SESSION_LOGS"/*.log "$out/logs/" 2>/dev/null
  fi
  rm -rf "$work"
  return 0
}
trap cleanup EXIT

result() { # result NAME ok|FAIL DETAIL
  echo "$1=$2${3:+ ($3)}" | tee -a "$results"
  [ "$2" = FAIL ] && failures=$((failures + 1))
  return 0
}
check() { # check NAME DETAIL COMMAND...: ok when COMMAND succeeds
  # In a subshell: a check that trips over what an earlier step left (an empty
  # geometry under set -u) fails alone, and the checks after it still run.
  local name=$1 detail=$2
  shift 2
  if ( "$@" ); then result "$name" ok "$detail"; else result "$name" FAIL "$detail"; fi
}
poll() { # poll SECONDS COMMAND...
  local deadline=$(($(date +%s%N) / 1000000 + $1 * 1000))
  shift
  until "$@"; do [ $(($(date +%s%N) / 1000000)) -ge $deadline ] && return 1; sleep 0.1; done
}

# --- What the desktop shows and how it is driven ---------------------------
if [ "$backend" = sway ]; then
  screen_size() { swaymsg -t get_outputs | python3 -c 'import json,sys; o=json.load(sys.stdin)[0]["rect"]; print(o["width"], o["height"])'; }
  shot() { grim "$1"; }
  pointer() { DISPLAY=$QV_POINTER_DISPLAY xdotool "$@"; }
  press() { local k; for k in "$@"; do case $k in ctrl+*) wtype -M ctrl -k "${k#ctrl+}" -m ctrl ;; *) wtype -k "$k" ;; esac; done; }
  typed() { wtype -d 30 "$1"; }
  sway_windows() { # name<TAB>x y w h<TAB>focused, one window a line
    swaymsg -t get_tree | python3 -c '
import json, sys
def walk(n):
    if n.get("type") in ("con", "floating_con") and n.get("pid"):
        r = n["rect"]
        print("%s\t%d %d %d %d\t%s" % (n.get("name"), r["x"], r["y"], r["width"], r["height"], n.get("focused")))
    for c in n.get("nodes", []) + n.get("floating_nodes", []):
        walk(c)
walk(json.load(sys.stdin))'
  }
  window_geometry() {
    local box id
    box=$(sway_windows | awk -F'\t' -v n="$1" '$1 == n { print $2; exit }')
    # An X11 window that sway does not manage (the alert panel through
    # XWayland) is not in its tree: XWayland knows it.
    if [ -z "$box" ] && [ -n "${DISPLAY:-}" ]; then
      id=$(window_search --onlyvisible --name "^$1\$" | head -1)
      [ -n "$id" ] && box=$(window_box "$id")
    fi
    [ -n "$box" ] && echo "$box"
    return 0
  }
  window_focused() { sway_windows | awk -F'\t' -v n="$1" '$1 == n && $3 == "True" { f = 1 } END { exit !f }'; }
  if [ -n "${DISPLAY:-}" ]; then
    other_window() { swaymsg exec "xmessage -geometry 300x100+10+100 -name qvother another application" >/dev/null; other_pid=""; }
  else
    # No X11 program runs without XWayland: a Wayland window of the tests' own.
    other_window() {
      QT_QPA_PLATFORM=wayland "$(dirname "$world")/desktop_other_window" >/dev/null 2>&1 &
      other_pid=$!
    }
  fi
  other_focused() { sway_windows | awk -F'\t' '$1 == "qvother" || $1 == "xmessage" { if ($3 == "True") f = 1 } END { exit !f }'; }
  focus_other() { swaymsg '[title="^(qvother|xmessage)$"] focus' >/dev/null 2>&1; }
  close_other() { swaymsg '[title="^(qvother|xmessage)$"] kill' >/dev/null 2>&1; }
else
  screen_size() { xdpyinfo | awk '/dimensions:/{sub("x", " ", $2); print $2}'; }
  shot() { import -window root "$1" 2>/dev/null; }
  pointer() { xdotool "$@"; }
  press() { xdotool key --clearmodifiers "$@"; }
  typed() { xdotool type --delay 30 "$1"; }
  window_id() { window_search --onlyvisible --name "^$1\$" | head -1; }
  window_geometry() {
    local id
    id=$(window_id "$1")
    [ -n "$id" ] || return 0
    window_box "$id"
  }
  window_focused() { # the X input focus is in the window or one of its children
    local id focus
    id=$(window_id "$1")
    [ -n "$id" ] || return 1
    focus=$(xdotool getwindowfocus 2>/dev/null)
    [ "$focus" = "$id" ] || xwininfo -tree -id "$id" 2>/dev/null | grep -q "^ *0x$(printf %x "$focus") "
  }
  other_window() {
    xmessage -geometry 300x100+10+300 -title qvother "another application" >/dev/null 2>&1 &
    other_pid=$!
  }
  focus_other() { local id; id=$(window_id qvother); [ -n "$id" ] && xdotool windowactivate --sync "$id" 2>/dev/null; }
  other_focused() { window_focused qvother; }
  close_other() { [ -n "$other_pid" ] && kill "$other_pid" 2>/dev/null; other_pid=""; }
fi
read -r screen_w screen_h < <(screen_size)

popup_shown() { [ -n "$(window_geometry Quorvanta)" ]; }
popup_hidden() { ! popup_shown; }
# Whether the app's window of that title has the keyboard, as the app sees it.
app_window_active() {
  probe windows | sed -n "s/^('\(.*\)',)\$/\1/p" | python3 -c '
import json, sys
title = sys.argv[1]
sys.exit(0 if any(w.get("window") == title and w.get("active") for w in json.load(sys.stdin)) else 1)' "$1"
}
probe() { # probe METHOD [ARGUMENT...]: the app's test probe
  gdbus call --session --dest com.tarvel.quorvanta --object-path /E2E --method "com.tarvel.quorvanta.E2E.$1" "${@:2}" 2>/dev/null
}
search_text() { probe widget 'Search meetings and notes' | grep -o '"text": *"[^"]*' | sed 's/.*"//'; }
item_service() { echo "org.kde.StatusNotifierItem-$app_pid-1"; }
item_property() {
  dbus-send --session --print-reply=literal --dest="$(item_service)" /StatusNotifierItem \
    org.freedesktop.DBus.Properties.Get string:org.kde.StatusNotifierItem "string:$1" 2>/dev/null
}
item_registered() { # the watcher lists the item under its service name or its connection's unique name
  local items owner
  items=$(dbus-send --session --print-reply --dest=org.kde.StatusNotifierWatcher /StatusNotifierWatcher \
    org.freedesktop.DBus.Properties.Get string:org.kde.StatusNotifierWatcher string:RegisteredStatusNotifierItems 2>/dev/null)
  grep -q "$(item_service)" <<<"$items" && return 0
  owner=$(dbus-send --session --print-reply=literal --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.GetNameOwner "string:$(item_service)" 2>/dev/null | tr -d ' ')
  [ -n "$owner" ] && grep -qF -e "\"$owner/" -e "\"$owner@" <<<"$items"
}
xembed_icon() { # the app's tray icon window, as WxH+X+Y
  local id
  for id in $(window_search --pid "$app_pid"); do
    xwininfo -id "$id" 2>/dev/null | awk '/Map State: IsViewable/{m=1} /Absolute upper-left X/{x=$NF} /Absolute upper-left Y/{y=$NF}
      /Width:/{w=$NF} /Height:/{h=$NF} END{ if (m && w < 64 && h < 64) print w "x" h "+" x "+" y }'
  done | head -1
}

# The panel's strip of the screen, as WxH+X+Y.
panel_strip() {
  case $panel in
    top:*) echo "${screen_w}x${panel#top:}+0+0" ;;
    bottom:*) echo "${screen_w}x${panel#bottom:}+0+$((screen_h - ${panel#bottom:}))" ;;
  esac
}
# Where two screenshots differ inside a region (WxH+X+Y), in screen
# coordinates; empty when they do not.
changed_box() {
  local region=$3 g px py
  # A black frame, so that a region changed to its very corners is measured against black.
  g=$(convert "$1" "$2" -compose difference -composite -crop "$region" +repage -colorspace gray -threshold 10% \
    -bordercolor black -border 1 -format '%@' info: 2>/dev/null)
  case $g in 0x0* | "") return 0 ;; esac
  px=${region#*+}; py=${px#*+}; px=${px%+*}
  local w=${g%%x*} rest=${g#*x}; local h=${rest%%+*}; rest=${rest#*+}
  echo "${w}x${h}+$((${rest%%+*} - 1 + px))+$((${rest#*+} - 1 + py))"
}
# Waits until two screenshots of a region a half second apart are the same.
settled() {
  local region=$1 tries=${2:-20} i
  shot "$work/a.png"
  for ((i = 0; i < tries; i++)); do
    sleep 0.5
    shot "$work/b.png"
    [ -z "$(changed_box "$work/a.png" "$work/b.png" "$region")" ] && return 0
    mv "$work/b.png" "$work/a.png"
  done
  return 1
}
item_complete() { # item_box holds the item, with its label where the host draws one
  [ -n "$item_box" ] || return 1
  [ "$title" = label ] || return 0
  local w h
  read -r _ _ w h < <(box_parts "$item_box")
  [ "$w" -ge $((3 * h)) ]
}
box_parts() { local b=$1; local w=${b%%x*} r=${b#*x}; local h=${r%%+*}; r=${r#*+}; echo "${r%%+*} ${r#*+} $w $h"; }
overlap() { # overlap "X Y W H" "X Y W H"
  local a b
  read -r -a a <<<"$1"; read -r -a b <<<"$2"
  [ $((a[0])) -lt $((b[0] + b[2])) ] && [ $((b[0])) -lt $((a[0] + a[2])) ] &&
    [ $((a[1])) -lt $((b[1] + b[3])) ] && [ $((b[1])) -lt $((a[1] + a[3])) ]
}
inside_screen() { local g; read -r -a g <<<"$1"; [ ${#g[@]} -eq 4 ] && [ "${g[0]}" -ge 0 ] && [ "${g[1]}" -ge 0 ] &&
  [ $((g[0] + g[2])) -le "$screen_w" ] && [ $((g[1] + g[3])) -le "$screen_h" ] && [ "${g[2]}" -gt 0 ]; }
# The popup opens on the panel's side of the screen, beside the item.
beside_item() {
  local g item
  read -r -a g <<<"$1"; read -r -a item <<<"$2"
  [ ${#g[@]} -eq 4 ] && [ ${#item[@]} -eq 4 ] || return 1
  [ "$backend" = sway ] && return 0 # the compositor places it
  # Horizontally it reaches the item (a little slack for the arrow's room).
  [ "${g[0]}" -le $((item[0] + item[2] + 24)) ] && [ $((g[0] + g[2])) -ge $((item[0] - 24)) ] || return 1
  case $panel in
    top:*) [ "${g[1]}" -ge $((${panel#top:} - 2)) ] && [ "${g[1]}" -le $((${panel#top:} + 48)) ] ;;
    bottom:*) local bottom=$((g[1] + g[3])) edge=$((screen_h - ${panel#bottom:}))
      [ $bottom -le $((edge + 2)) ] && [ $bottom -ge $((edge - 48)) ] ;;
  esac
}
# What of other programs is drawn over the popup: the viewable windows above
# it in the X stacking order (override-redirect ones too: tooltips, menus)
# that reach into it, as "id x y w h" lines. The popup is a child of the root
# window; so are the frames of managed windows and every override-redirect
# one. xwininfo lists the root's children from the top down.
covering_windows() {
  local popup id box owner
  popup=$(window_id Quorvanta)
  [ -n "$popup" ] || return 0
  for id in $(xwininfo -root -children 2>/dev/null | awk '/^ +0x[0-9a-f]+ /{print $1}'); do
    [ "$((id))" = "$popup" ] && break
    xwininfo -id "$id" 2>/dev/null | grep -q 'Map State: IsViewable' || continue
    xwininfo -id "$id" 2>/dev/null | grep -q 'Class: InputOnly' && continue
    owner=$(xprop -id "$id" _NET_WM_PID 2>/dev/null | sed -n 's/.* = //p')
    [ "$owner" = "$app_pid" ] && continue
    box=$(window_box "$id")
    [ -n "$box" ] && overlap "$box" "$1" && echo "$id $box $(xprop -id "$id" WM_CLASS 2>/dev/null | sed -n 's/.* = //p')"
  done
  return 0
}
popup_uncovered() { # popup_uncovered "X Y W H" NAME: a check that nothing of another program covers it
  local over
  over=$(covering_windows "$1")
  result "$2" "$([ -z "$over" ] && echo ok || echo FAIL)" "${over:-nothing over the popup}"
}
click_item() { # the host's way to open the app from its icon
  pointer mousemove "$click_x" "$click_y"
  sleep 0.3
  if [ "$1" = double ]; then pointer click --repeat 2 --delay 120 1; else pointer click 1; fi
}
second_start() { # second_start SHOT: the app started again; sets rc and the popup's geometry
  local t0 t1 t2
  t0=$(date +%s%N)
  timeout 15 "$app" >"$work/second.log" 2>&1
  rc=$?
  t1=$(date +%s%N)
  geometry=""
  poll 10 eval 'geometry=$(window_geometry Quorvanta); [ -n "$geometry" ]'
  t2=$(date +%s%N)
  shot "$out/$1"
  # No popup seen: what the app thinks it shows, and what X has of its windows.
  if [ -z "$geometry" ]; then
    {
      echo "second start: exit $rc after $(((t1 - t0) / 1000000)) ms; waited $(((t2 - t1) / 1000000)) ms for the popup"
      cat "$work/second.log"
      echo "app's visible windows: $(probe windows)"
      echo "app's popup shown: $(probe popupShown)"
      if [ "$backend" = sway ]; then sway_windows; else
        echo "search by title: $(xdotool search --onlyvisible --name '^Quorvanta$' 2>&1; echo "(exit $?)")"
        echo "viewable top-level windows:"
        local id line
        for id in $(xwininfo -root -children 2>/dev/null | awk '/^ +0x/{print $1}'); do
          line=$(xwininfo -id "$id" 2>/dev/null | awk -v id="$id" '/Map State: IsViewable/{m=1}
            /Absolute upper-left X/{x=$NF} /Absolute upper-left Y/{y=$NF} /Width:/{w=$NF} /Height:/{h=$NF}
            /Override Redirect State: yes/{o=" override-redirect"} END{ if (m) print "  " id, x, y, w, h o }')
          [ -n "$line" ] || continue
          echo "$line"
          xprop -id "$id" WM_NAME _NET_WM_NAME _NET_WM_PID 2>/dev/null | sed 's/^/    /'
        done
      fi
    } >"$out/second-start.txt" 2>&1
  fi
}
world_log() { sed -n 's/^READY [0-9]* //p' "$work/world.log"; }

# --- The app, signed in, with a meeting eight minutes away --------------------
region=$(panel_strip)
[ -n "$region" ] && { settled "$region" 20 || true; }
# The panel's clock moves once a minute, and the item is found as what
# changed on the panel since this picture: take it early in a minute, so that
# the item is drawn before the clock moves.
second=$(date +%-S)
[ "$second" -ge 35 ] && sleep $((61 - second))
shot "$out/01-desktop.png"
desktop_minute=$(date +%H:%M)
dbus-monitor --session "type='method_call',interface='org.freedesktop.Notifications',member='Notify'" >"$work/notify.log" 2>&1 &
monitor_pid=$!
"$world" "$work/stop" 8 "$platform" >"$work/world.log" 2>&1 &
world_pid=$!
if ! poll 90 grep -q '^READY\|^FAIL' "$work/world.log" || ! grep -q '^READY' "$work/world.log"; then
  result app_started FAIL "$(head -c 2000 "$work/world.log")"
  exit 1
fi
app_pid=$(awk '/^READY/{print $2; exit}' "$work/world.log")
app_log=$(world_log)
result app_started ok "pid $app_pid, $(grep -o 'tray.chosen[^,]*' "$app_log" | head -1)"

# A note keeps its lines when editing begins: on the host's platform, with
# the app's own fonts, a note is laid out alike read and being edited.
pitches=$(probe noteLinePitch)
read_pitch=$(sed -n 's/.*"read": *\([0-9]*\).*/\1/p' <<<"$pitches")
edited_pitch=$(sed -n 's/.*"edited": *\([0-9]*\).*/\1/p' <<<"$pitches")
check note_lines_alike_read_and_edited "two line pitches: read ${read_pitch:-?} px, edited ${edited_pitch:-?} px" \
  test -n "$read_pitch" -a "$read_pitch" = "$edited_pitch"

quit_app() {
  # What the app wrote up to here: its home goes with it.
  cp "$app_log" "$work/app.log" 2>/dev/null
  case $tray in
    sni) # the menu's last row, as the host sends its click
      dbus-send --session --type=method_call --dest="$(item_service)" /MenuBar \
        com.canonical.dbusmenu.Event int32:6 string:clicked variant:int32:0 uint32:0 ;;
    xembed) # the app's own menu: its last row, with the keys
      pointer mousemove "$click_x" "$click_y" click 3
      sleep 1
      press Up Return ;;
    none) # Ctrl+Q in the window
      poll 10 popup_shown
      xdotool windowactivate --sync "$(window_id Quorvanta)" 2>/dev/null
      sleep 0.3
      press ctrl+q ;;
  esac
  poll 15 grep -q '^EXIT' "$work/world.log"
  check quit_ends_the_app "$(grep '^EXIT' "$work/world.log" | head -1)" grep -q '^EXIT 0 (the app ended)' "$work/world.log"
}

# Whether the desktop's icon theme has an icon of that name, in the folders a
# notification server searches.
theme_has_icon() {
  local dir dirs
  IFS=: read -ra dirs <<<"${XDG_DATA_HOME:-$HOME/.local/share}:${XDG_DATA_DIRS:-/usr/local/share:/usr/share}"
  for dir in "${dirs[@]}"; do
    compgen -G "$dir/icons/hicolor/*/apps/$1.*" >/dev/null && return 0
    compgen -G "$dir/pixmaps/$1.*" >/dev/null && return 0
  done
  return 1
}
icon_shown() { # icon_shown APP_ICON PICTURE: a name the theme has, else a picture
  if [ -n "$1" ]; then theme_has_icon "$1"; else [ -n "$2" ]; fi
}

# --- The notification with Join, on the host's own server, beside the alert panel
check_alert() {
  local info before box geometry actions
  info=$(gdbus call --session --dest org.freedesktop.Notifications --object-path /org/freedesktop/Notifications \
    --method org.freedesktop.Notifications.GetServerInformation 2>/dev/null)
  check notification_server "$info" grep -qF "'$server_name'" <<<"$info"
  # Where the server draws: a notification of another program's, then gone.
  settled "0x0+0+0" 1 >/dev/null 2>&1
  shot "$work/quiet.png"
  local id
  id=$(gdbus call --session --dest org.freedesktop.Notifications --object-path /org/freedesktop/Notifications \
    --method org.freedesktop.Notifications.Notify other 0 '' 'Another program' 'Its notification' '[]' '{}' 8000 2>/dev/null |
    sed -n 's/.*uint32 \([0-9]*\).*/\1/p')
  box=""
  poll 10 eval 'shot "$work/probe.png"; box=$(changed_box "$work/quiet.png" "$work/probe.png" "${screen_w}x${screen_h}+0+0"); [ -n "$box" ]'
  cp "$work/probe.png" "$out/07-another-notification.png"
  [ -n "$id" ] && gdbus call --session --dest org.freedesktop.Notifications --object-path /org/freedesktop/Notifications \
    --method org.freedesktop.Notifications.CloseNotification "$id" >/dev/null 2>&1
  # Its box, less anything else that moved (a clock).
  local server_box=$box
  poll 10 eval 'shot "$work/now.png"; [ -z "$(changed_box "$work/quiet.png" "$work/now.png" "$server_box")" ]'

  # The user works in another window when the alert comes.
  other_window
  poll 10 eval '[ -n "$(window_geometry qvother)$(window_geometry xmessage)" ]'
  focus_other
  sleep 0.5
  shot "$out/07-before-alert.png"
  probe setDefault alert.leadMinutes 30 >/dev/null
  if ! poll 30 grep -q 'Design review' "$work/notify.log"; then
    result notification_sent FAIL "no Notify for the meeting"
    return
  fi
  actions=$(grep -A40 'Design review' "$work/notify.log" | sed -n '/^ *array \[/,/^ *\]/p' | head -12 | grep -o '"[^"]*"' | tr '\n' ' ')
  check notification_has_join "actions: $actions" grep -q '"join" "Join"' <<<"$actions"
  if [ "$alert_way" = notification ]; then
    # Standing in for the panel: its actions (the meeting is minutes away).
    check notification_has_remind "actions: $actions" grep -q '"remind" "Remind at start"' <<<"$actions"
  fi
  # The icon it carries is one the server can show: a name the desktop's icon
  # theme has, or, where none is installed, the picture itself (a name the
  # server cannot find draws as a broken image).
  local block app_icon picture=""
  block=$(awk '/^(method call|method return|signal|error) / { if (b ~ /member=Notify/ && b ~ /Design review/) { printf "%s", b; exit } b = "" }
    { b = b $0 "\n" } END { if (b ~ /member=Notify/ && b ~ /Design review/) printf "%s", b }' "$work/notify.log")
  app_icon=$(sed -n '4s/^ *string "\(.*\)"$/\1/p' <<<"$block")
  grep -q 'string "image-data"' <<<"$block" && picture=", with its picture"
  check notification_icon_exists "icon \"$app_icon\"$picture" icon_shown "$app_icon" "$picture"
  if [ "$server_default" = yes ]; then
    check notification_one_join_button "this server draws every action as a button; actions: $actions" \
      eval '! grep -q "\"default\"" <<<"$actions"'
  else
    check notification_click_opens "a click on the notification is the \"default\" action; actions: $actions" \
      grep -q '"default"' <<<"$actions"
  fi
  [ "$alert_way" = panel ] && poll 10 eval '[ -n "$(window_geometry "Design review")" ]'
  sleep 1.5
  geometry=$(window_geometry "Design review")
  # The server draws the notification a moment after it came (later on a loaded desktop).
  local drawn=""
  if [ -n "$server_box" ]; then
    poll 10 eval 'shot "$out/08-alert.png"; drawn=$(changed_box "$out/07-before-alert.png" "$out/08-alert.png" "$server_box"); [ -n "$drawn" ]'
  else
    shot "$out/08-alert.png"
  fi
  check notification_drawn "where the server drew another program's: ${server_box:-nowhere}" test -n "$drawn"
  if [ "$alert_way" = panel ]; then
    check alert_panel_shown "${geometry:-none}" test -n "$geometry"
    if [ -n "$geometry" ] && [ -n "$server_box" ]; then
      check alert_panel_beside_notification "panel $geometry, notifications $(box_parts "$server_box")" \
        eval '! overlap "$geometry" "$(box_parts "$server_box")"'
    fi
  else
    check alert_without_panel "the notification stands in for it: ${geometry:-no panel}" test -z "$geometry"
  fi
  check alert_leaves_keyboard "the other window keeps the keyboard" other_focused
  if [ "$alert_way" = panel ]; then
    check alert_panel_without_keyboard "the app's panel is not its active window" eval '! app_window_active "Design review"'
    typed "typing elsewhere"
    sleep 1
    check alert_panel_stays_while_typing "typed into the other window" test -n "$(window_geometry "Design review")"
  fi
  close_other
}

# --- No tray at all: the popup is a window ---------------------------------
if [ "$tray" = none ]; then
  poll 20 popup_shown
  geometry=$(window_geometry Quorvanta)
  shot "$out/02-window-at-start.png"
  check window_at_start "${geometry:-none}" test -n "$geometry"
  check window_inside_screen "$geometry" inside_screen "${geometry:-0 0 0 0}"
  # A user clicks into the window (its header) before a key.
  read -r wx wy ww wh <<<"${geometry:-0 0 0 0}"
  pointer mousemove $((wx + ww / 2)) $((wy + 20)) click 1
  sleep 0.3
  press ctrl+w
  check ctrl_w_closes_window "" poll 5 popup_hidden
  second_start 03-second-start.png
  check second_start_shows_window "exit $rc, ${geometry:-none}" test "$rc" = 0 -a -n "$geometry"
  check second_start_window_focused "" window_focused Quorvanta
  typed zebra
  check typed_text_reaches_search "search holds \"$(search_text)\"" poll 5 eval '[ "$(search_text)" = zebra ]'
  press Escape
  check_alert
  quit_app
  echo "timing: host ready in ${QV_SESSION_READY_MS:-?} ms, checks $(($(date +%s%N) / 1000000 - started_ms)) ms" | tee -a "$results"
  [ $failures = 0 ] && echo PASS || { echo "FAIL: $failures check(s) failed; see $results"; exit 1; }
  exit 0
fi

# --- The tray item: registered and drawn -----------------------------------
if [ "$tray" = sni ]; then
  check item_registered "$(item_service)" poll 20 item_registered
  # The item is drawn once a picture of the panel that holds still differs
  # from the desktop's (where the host draws a label: by the label too). A
  # host draws the item in steps (its icon, then its label), and one that
  # failed to read the item lets it go until the app registers it again: a
  # single picture may fall between them.
  item_box=""
  poll 40 eval 'settled "$region" 6 && item_box=$(changed_box "$out/01-desktop.png" "$work/b.png" "$region") && item_complete'
  cp "$work/b.png" "$out/02-item.png" 2>/dev/null || shot "$out/02-item.png"
  item_box=$(changed_box "$out/01-desktop.png" "$out/02-item.png" "$region")
else
  item_box=""
  poll 20 eval 'item_box=$(xembed_icon); [ -n "$item_box" ]'
  check item_registered "the tray embedded the app's icon window: ${item_box:-none}" test -n "$item_box"
  settled "$region" 10
  shot "$out/02-item.png"
fi
[ "$(date +%H:%M)" = "$desktop_minute" ] || item_box_note=", the clock moved meanwhile: the box may hold it too"
check item_drawn "${item_box:-the panel did not change}${item_box_note:-}" test -n "$item_box"
convert "$out/02-item.png" -crop "$region" +repage "$out/02-item-panel.png" 2>/dev/null
[ -n "$item_box" ] || { quit_app; exit 1; }
read -r ix iy iw ih < <(box_parts "$item_box")
item="$ix $iy $iw $ih"
# The icon is the item's left end; a label follows it.
click_x=$((ix + (ih < iw ? ih / 2 : iw / 2))) click_y=$((iy + ih / 2))

# The title: beside the icon where the host draws a label, else in the tooltip.
title_text=$(item_property Title | sed 's/^ *variant *string "\(.*\)"$/\1/; s/^ *variant *//')
case $title in
  label) check title_drawn_as_label "item ${iw}x${ih}, label \"$(item_property XAyatanaLabel | sed 's/^ *variant *//')\"" \
    test "$iw" -ge $((3 * ih)) ;;
  tooltip)
    if [ "$tray" = sni ]; then
      check title_in_tooltip "$(item_property ToolTip | tr -s ' \n' ' ' | cut -c1-200)" \
        eval 'item_property ToolTip | grep -q "Design review"'
    else
      # The old-style tray: Qt's own tooltip window when the pointer rests on the icon.
      pointer mousemove "$click_x" "$click_y"
      windows_before=$(window_search --onlyvisible --pid "$app_pid" | wc -l)
      check title_in_tooltip "a tooltip window of the app's when the pointer rests on the icon" \
        poll 6 eval '[ "$(window_search --onlyvisible --pid "$app_pid" | wc -l)" -gt "$windows_before" ]'
      shot "$out/02-tooltip.png"
      pointer mousemove $((screen_w / 2)) $((screen_h / 2))
      sleep 0.5
    fi ;;
esac

# --- A click opens the popup beside the item, with the keyboard -------------
click_item "$open_way"
# A loaded machine may take well over a few seconds to show it.
if poll 20 popup_shown; then
  sleep 0.8
  geometry=$(window_geometry Quorvanta)
  shot "$out/03-popup.png"
  if [ -n "$geometry" ]; then
    result popup_opens ok "$geometry"
  else
    result popup_opens FAIL "shown after a $open_way click, then gone within 0.8 s"
  fi
  check popup_beside_item "popup $geometry, item $item, panel $panel" beside_item "$geometry" "$item"
  check popup_inside_screen "$geometry in ${screen_w}x${screen_h}" inside_screen "$geometry"
  # Nothing of the panel's (its tooltip) stays over the popup: just after the
  # click, a while later, and with the pointer inside the popup.
  if [ "$backend" != sway ] && [ -n "$geometry" ]; then
    popup_uncovered "$geometry" popup_uncovered_at_once
    sleep 2
    shot "$out/03-popup-later.png"
    popup_uncovered "$geometry" popup_uncovered_later
    read -r px py pw ph <<<"$geometry"
    pointer mousemove $((px + pw / 2)) $((py + ph / 2))
    sleep 1
    shot "$out/03-popup-pointer-inside.png"
    popup_uncovered "$geometry" popup_uncovered_pointer_inside
  fi
  # On Wayland the compositor gives the popup the focus; an X11 popup grabs
  # the keyboard instead: the typed text shows either way.
  [ "$backend" = sway ] && check popup_focused "" window_focused Quorvanta
  typed zebra
  check typed_text_reaches_search "search holds \"$(search_text)\"" poll 5 eval '[ "$(search_text)" = zebra ]'
  shot "$out/04-typed.png"
  press Escape
  poll 2 popup_hidden || press Escape
  check escape_closes_popup "" poll 5 popup_hidden
  # A click on the icon while the popup is open closes it (and it stays closed).
  closed=0
  for i in 1 2 3; do
    click_item "$open_way"
    poll 5 popup_shown || continue
    sleep 0.8
    pointer click 1
    # It closes (a loaded desktop may take a while), then stays closed.
    if poll 5 popup_hidden && sleep 1.5 && popup_hidden; then closed=$((closed + 1)); else press Escape; poll 3 popup_hidden; fi
  done
  check click_on_icon_closes_popup "$closed of 3 times" test "$closed" = 3
else
  shot "$out/03-popup.png"
  result popup_opens FAIL "no popup after a $open_way click at $click_x,$click_y"
fi
popup_hidden || press Escape

# --- The item's menu ---------------------------------------------------------
shot "$work/before-menu.png"
pointer mousemove "$click_x" "$click_y"
sleep 0.3
if [ "$menu_way" = right ]; then pointer click 3; else pointer click 1; fi
sleep 1.5
shot "$out/05-menu.png"
menu_box=$(changed_box "$work/before-menu.png" "$out/05-menu.png" "${screen_w}x${screen_h}+0+0")
check menu_drawn "${menu_box:-nothing drawn}" test -n "$menu_box"
press Escape
sleep 0.5
# A menu that did not take the key closes on a click elsewhere (the empty desktop).
if [ -n "$menu_box" ]; then
  shot "$work/after-menu.png"
  if [ -n "$(changed_box "$work/before-menu.png" "$work/after-menu.png" "$menu_box")" ]; then
    pointer mousemove $((screen_w / 2)) $((screen_h / 2)) click 1
    sleep 0.5
  fi
fi
popup_hidden || press Escape
if [ "$tray" = sni ]; then
  layout=$(dbus-send --session --print-reply --dest="$(item_service)" /MenuBar com.canonical.dbusmenu.GetLayout \
    int32:0 int32:-1 array:string: 2>/dev/null)
  for row in 'Settings…' 'Check for Updates…' 'Quit Quorvanta'; do
    check "menu_row_$(echo "$row" | tr -cd 'A-Za-z')" "$row" grep -qF "\"$row\"" <<<"$layout"
  done
  # The Settings row's key, in the words the host's menu library reads.
  keys=$(grep -A30 '"Settings…"' <<<"$layout" | grep -A8 '"shortcut"' | grep -o 'string "[^"]*"' | tr '\n' ' ')
  case $shortcut_form in
    gtk) check menu_settings_shortcut "$keys" grep -q 'string "Control" string "comma"' <<<"$keys" ;;
    qt) check menu_settings_shortcut "$keys" grep -q 'string "Control" string ","' <<<"$keys" ;;
  esac
fi

# --- A second start opens the popup ----------------------------------------
pointer mousemove $((screen_w / 2)) $((screen_h / 2))
second_start 06-second-start.png
check second_start_opens_popup "exit $rc, ${geometry:-no popup}" test "$rc" = 0 -a -n "$geometry"
if [ -n "$geometry" ]; then
  check second_start_popup_inside_screen "$geometry" inside_screen "$geometry"
  typed okapi
  check second_start_popup_takes_keys "search holds \"$(search_text)\"" poll 5 eval '[[ "$(search_text)" == *okapi ]]'
fi
press Escape
poll 3 popup_hidden || press Escape

check_alert
quit_app
echo "timing: host ready in ${QV_SESSION_READY_MS:-?} ms, checks $(($(date +%s%N) / 1000000 - started_ms)) ms" | tee -a "$results"
if [ $failures -gt 0 ]; then
  echo "FAIL: $failures check(s) failed on $desktop; results and screenshots in $out"
  exit 1
fi
echo PASS
