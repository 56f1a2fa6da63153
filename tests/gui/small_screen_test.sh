#!/usr/bin/env bash
# The real program under a window manager (openbox) on a 1280 x 800 screen,
# where (582, 17) would put the right of the frame off the screen: the frame
# is moved left just enough to lie whole on the screen, title bar included.
#   small_screen_test.sh PROGRAM      (run inside xvfb-run -s "-screen 0 1280x800x24")
set -u
program=$1
fail() { echo "FAIL: $*" >&2; exit 1; }
source "$(dirname "$0")/poll.sh"

read -r screen_width screen_height < <(xwininfo -root | awk '/^ *Width/{w=$NF} /^ *Height/{h=$NF} END{print w, h}')
[ "$screen_width" = 1280 ] && [ "$screen_height" = 800 ] || fail "the screen is ${screen_width}x${screen_height}"

start_openbox

"$program" &
pid=$!
window=""
find_window() {
  window=$(xdotool search --onlyvisible --name '^Zelvane v 0.1 $' 2>/dev/null | head -1)
  [ -n "$window" ]
}
poll 60 "the window" find_window || fail "no window appeared"

x="" y="" width="" height="" left="" right="" top="" bottom=""
frame_on_screen() {
  read -r x y width height < <(xwininfo -id "$window" |
    awk '/Absolute upper-left X/{x=$NF} /Absolute upper-left Y/{y=$NF}
         /^ *Width/{w=$NF} /^ *Height/{h=$NF} END{print x, y, w, h}')
  local extents
  extents=$(xprop -id "$window" _NET_FRAME_EXTENTS 2>/dev/null | grep '=' | sed 's/.*= //; s/,//g')
  [ -n "$extents" ] || return 1
  read -r left right top bottom <<<"$extents"
  [ "$top" -gt 0 ] && [ "$width" = 800 ] && [ "$height" = 380 ] &&
    [ $((x - left)) -ge 0 ] && [ $((y - top)) -ge 0 ] &&
    [ $((x + width + right)) -le 1280 ] && [ $((y + height + bottom)) -le 800 ]
}
if ! poll 20 "the frame on the screen" frame_on_screen; then
  fail "client ${width}x${height} at ($x, $y), frame extents $left $right $top $bottom"
fi
# Moved just enough: the frame's right edge touches the screen's, its top stays.
[ $((x + width + right)) = 1280 ] || fail "frame right edge at $((x + width + right))"
[ $((y - top)) = 17 ] || fail "frame top at $((y - top))"
echo "client ${width}x${height} at ($x, $y), frame extents $left $right $top $bottom"
kill "$pid"
wait "$pid" 2>/dev/null
echo "PASS"
