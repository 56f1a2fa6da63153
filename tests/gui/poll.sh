# poll SECONDS WHAT COMMAND...: runs COMMAND every tenth of a second until it
# succeeds, for at most SECONDS of wall time, and says how long WHAT took. The
# limit is time, not tries: on a loaded machine each try itself takes longer.
poll() {
  local limit=$1 what=$2
  shift 2
  local start=$SECONDS
  until "$@"; do
    if ((SECONDS - start >= limit)); then
      echo "gave up waiting for $what after $limit s"
      return 1
    fi
    sleep 0.1
  done
  echo "$what after $((SECONDS - start)) s"
}

# start_openbox: starts Openbox on the display and waits until it manages
# windows: it names itself on the root window, then its theme once that is
# loaded, just before it takes windows (a window shown between the two stays
# unframed while Openbox loads its fonts, long on a busy machine). Sets $wm;
# stops it when the script ends. Needs fail() of the script.
start_openbox() {
  wm_log=$(mktemp)
  openbox --sm-disable >"$wm_log" 2>&1 &
  wm=$!
  trap 'kill $wm 2>/dev/null; rm -f "$wm_log"' EXIT
  poll 60 "the window manager" openbox_ready || fail "the window manager did not start: $(cat "$wm_log")"
}
openbox_ready() {
  kill -0 "$wm" 2>/dev/null || fail "the window manager ended at start: $(cat "$wm_log")"
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' &&
    xprop -root _OB_THEME 2>/dev/null | grep -q '='
}
