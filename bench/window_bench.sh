#!/usr/bin/env bash
# The window next to the decoder and encoder it runs on, per photo size (12,
# 24 and 48 megapixels, baseline JPEG stored upright, quality 90):
#   open  start -> preview painted: from the program's start until the first
#         preview is on the X server (the bench build's mark, after an XSync),
#         the program started with the photo on its command line; against a
#         bare `djpeg` of the photo to /dev/null, started the same way
#   window  start -> the window's first paint on the X server, the program
#         started without a picture: what Qt's start and the window cost,
#         the least the preview can follow
#   peak  the largest resident size of that run
#   save  the Save command, from its start to the file in place (the bench
#         build answers the save dialog itself; Ctrl+S is pressed through
#         XTest by xdotool), every box as the window starts; against
#         `cjpeg -quality 80` of the photo's pixels; and the CPU time of
#         the whole process during the Save, every thread
# The commands of a size run in turns, RUNS times (default 7); each cell is
# the median with min-max, in milliseconds and megabytes.
#   bench/window_bench.sh [BUILD_DIR]   (default build/bench, from `make bench`)
# Needs Xvfb and xdotool (scripts/setup). Environment: RUNS=7,
# SIZES="12mp 24mp 48mp". The machine's load weighs on wall times: compare a
# change against the commit before it, in turns, on the same machine.
set -euo pipefail
build=${1:-build/bench}
zelvane=$build/zelvane
measure=$build/bench/measure_run
for tool in "$zelvane" "$build/bench/make_photos" "$measure"; do
  [ -x "$tool" ] || { echo "window_bench: no $tool; run make bench first" >&2; exit 2; }
done
for tool in Xvfb xdotool djpeg cjpeg; do
  command -v "$tool" >/dev/null || { echo "window_bench: no $tool; run scripts/setup bench" >&2; exit 2; }
done
RUNS=${RUNS:-7}
SIZES=${SIZES:-12mp 24mp 48mp}
work=$(mktemp -d)
xvfb=
cleanup() {
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
"$build/bench/make_photos" "$work" window

# A display of our own, its number chosen by the server.
Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
xvfb=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
[ -s "$work/display" ] || { echo "window_bench: Xvfb did not start" >&2; exit 1; }
export DISPLAY=:$(cat "$work/display")

now() { date +%s%N; }
ms() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.1f\n", (b - a) / 1e6 }'; }
# "median (min-max)" of the numbers on standard input.
summary() {
  sort -g | awk '{ v[NR] = $1 } END {
    m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
    printf "%.1f (%.1f-%.1f)", m, v[1], v[NR] }'
}
median() { sort -g | awk '{ v[NR] = $1 } END { print NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
# The first value after the key in a marks file ($3: the second).
mark_of() { awk -v k="$1" -v f="${3:-2}" '$1 == k { print $f; exit }' "$2" 2>/dev/null; }

printf '%-5s | %-22s | %-22s | %-22s | %-6s | %-20s | %-22s | %-22s | %-22s\n' photo "start->preview ms" \
  "start->window ms" "djpeg ms" ratio "window peak MB" "save ms" "save CPU ms" "cjpeg -q 80 ms"
for size in $SIZES; do
  photo=$work/$size.jpg
  djpeg -outfile "$work/$size.ppm" "$photo"
  : >"$work/open" >"$work/window" >"$work/djpeg" >"$work/peak" >"$work/save" >"$work/save-cpu" >"$work/cjpeg"
  for run in $(seq "$RUNS"); do
    # Open: the program ends once the preview is painted.
    rm -f "$work/marks"
    start=$(now)
    read -r _ peak _ < <("$measure" "ZELVANE_BENCH_MARKS=$work/marks ZELVANE_BENCH_EXIT=painted $zelvane $photo")
    painted=$(mark_of painted "$work/marks")
    [ -n "$painted" ] || { echo "window_bench: no preview painted for $size" >&2; exit 1; }
    ms "$start" "$painted" >>"$work/open"
    awk -v k="$peak" 'BEGIN { printf "%.1f\n", k / 1024 }' >>"$work/peak"

    # The window alone: the program ends once its first paint is on screen.
    rm -f "$work/marks"
    start=$(now)
    "$measure" "ZELVANE_BENCH_MARKS=$work/marks ZELVANE_BENCH_EXIT=shown $zelvane" >/dev/null
    shown=$(mark_of shown "$work/marks")
    [ -n "$shown" ] || { echo "window_bench: no window shown" >&2; exit 1; }
    ms "$start" "$shown" >>"$work/window"

    start=$(now)
    "$measure" "djpeg -outfile /dev/null $photo" >/dev/null
    ms "$start" "$(now)" >>"$work/djpeg"

    # Save: Ctrl+S once the preview is painted; the program ends when saved.
    rm -f "$work/marks" "$work/saved.jpg"
    ZELVANE_BENCH_MARKS=$work/marks ZELVANE_BENCH_SAVE=$work/saved.jpg ZELVANE_BENCH_EXIT=saved \
      "$zelvane" "$photo" 2>/dev/null &
    program=$!
    for _ in $(seq 400); do [ -n "$(mark_of painted "$work/marks")" ] && break; sleep 0.025; done
    window=$(xdotool search --name '^Zelvane v' | head -1)
    xdotool windowfocus --sync "$window" key ctrl+s
    wait "$program" || true
    saved=$(mark_of save "$work/marks")
    [ -n "$saved" ] && [ -s "$work/saved.jpg" ] || { echo "window_bench: no save for $size" >&2; exit 1; }
    echo "$saved" >>"$work/save"
    mark_of save "$work/marks" 3 >>"$work/save-cpu"

    start=$(now)
    "$measure" "cjpeg -quality 80 -outfile /dev/null $work/$size.ppm" >/dev/null
    ms "$start" "$(now)" >>"$work/cjpeg"
  done
  ratio=$(awk -v a="$(median <"$work/open")" -v b="$(median <"$work/djpeg")" 'BEGIN { printf "%.2f", a / b }')
  printf '%-5s | %-22s | %-22s | %-22s | %-6s | %-20s | %-22s | %-22s | %-22s\n' "$size" "$(summary <"$work/open")" \
    "$(summary <"$work/window")" "$(summary <"$work/djpeg")" "$ratio" "$(summary <"$work/peak")" "$(summary <"$work/save")" \
    "$(summary <"$work/save-cpu")" "$(summary <"$work/cjpeg")"
done
echo "($RUNS runs each, in turns; $(nproc) processors; load average $(cut -d' ' -f1-3 /proc/loadavg))"
