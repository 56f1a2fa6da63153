#!/usr/bin/env bash
# own_display.sh WxH COMMAND...: runs COMMAND on an Xvfb of its own, of that
# screen size. Xvfb picks a free display itself (-displayfd) and names it
# once it takes clients, so two displays started one right after another, or
# at once, never collide as xvfb-run -a's guess by lock files can. It never
# resets: an Xvfb that resets when its last client leaves refuses the next
# one for a moment (a window manager started right after xwininfo).
set -uo pipefail
size=$1
shift
ready=$(mktemp)
Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp -noreset 3>"$ready" 2>/dev/null &
server=$!
trap 'kill $server 2>/dev/null; wait $server 2>/dev/null; rm -f "$ready"' EXIT
for _ in $(seq 600); do
  [ -s "$ready" ] && break
  kill -0 $server 2>/dev/null || { echo "Xvfb did not start" >&2; exit 1; }
  sleep 0.1
done
[ -s "$ready" ] || { echo "Xvfb named no display within 60 s" >&2; exit 1; }
export DISPLAY=":$(head -1 "$ready")"
unset XAUTHORITY
"$@"
