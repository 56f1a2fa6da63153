#!/usr/bin/env bash
# The real program under a window manager (openbox) on a display of its own:
# the frame's top-left corner lies at (582, 17), the client area is 800 x 380,
# the frame offers close, minimise, move and resize, and Alt+F4
# ends the program with exit code 0.
#   window_manager_test.sh PROGRAM      (run inside xvfb-run)
# Every wait polls for what it waits for, up to a limit.
set -u
program=$1
fail() { echo "FAIL: $*" >&2; exit 1; }
source "$(dirname "$0")/poll.sh"


start_openbox

"$program" &
pid=$!
window=""
find_window() {
  window=$(xdotool search --onlyvisible --name '^Zelvane v 0.1 $' 2>/dev/null | head -1)
  [ -n "$window" ]
}
poll 60 "the window" find_window || fail "no window appeared"

# The client's place on the screen, and the frame the window manager put
# round it, once the window manager has framed the window and it stands
# where it belongs.
x="" y="" width="" height="" left="" top="" extents=""
read_place() {
  read -r x y width height < <(xwininfo -id "$window" |
    awk '/Absolute upper-left X/{x=$NF} /Absolute upper-left Y/{y=$NF}
         /^ *Width/{w=$NF} /^ *Height/{h=$NF} END{print x, y, w, h}')
  extents=$(xprop -id "$window" _NET_FRAME_EXTENTS 2>/dev/null | grep '=' | sed 's/.*= //; s/,//g')
  [ -n "$extents" ] || return 1
  read -r left _right top _bottom <<<"$extents"
}
framed_in_place() {
  read_place || return 1
  local parent
  parent=$(xwininfo -children -id "$window" | awk '/Parent window id/{print $4}')
  [ "$parent" != "$(xwininfo -root | awk '/Window id/{print $4}')" ] || return 1
  [ "$top" -gt 0 ] && [ "$width" = 800 ] && [ "$height" = 380 ] &&
    [ $((x - left)) = 582 ] && [ $((y - top)) = 17 ]
}
if ! poll 20 "the frame in place" framed_in_place; then
  echo "client ${width}x${height} at ($x, $y), frame extents ${extents:-none}"
  [ -n "$extents" ] || fail "the window manager did not frame the window"
  [ "$top" -gt 0 ] || fail "no title bar"
  [ "$width" = 800 ] && [ "$height" = 380 ] || fail "client is ${width}x${height}"
  fail "frame corner at ($((x - left)), $((y - top)))"
fi
echo "client ${width}x${height} at ($x, $y), frame extents $extents"

# What the window manager offers for the frame (its buttons and window menu).
actions=$(xprop -id "$window" _NET_WM_ALLOWED_ACTIONS)
echo "$actions"
# Openbox offers to maximise every window it lets the user resize, whatever
# the program's hints say (the Openbox frame tests check the hints).
for action in CLOSE MINIMIZE MOVE RESIZE; do
  grep -q "_NET_WM_ACTION_$action\b" <<<"$actions" || fail "the frame does not offer $action"
done

timeout 30 xdotool windowactivate --sync "$window" || fail "the window could not be activated"
xdotool key --clearmodifiers alt+F4
program_ended() { ! kill -0 "$pid" 2>/dev/null; }
poll 20 "the end of the program" program_ended || { kill "$pid"; fail "Alt+F4 did not end the program"; }
wait "$pid"
code=$?
[ "$code" = 0 ] || fail "exit code $code"
echo "PASS"
