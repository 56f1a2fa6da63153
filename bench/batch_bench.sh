#!/usr/bin/env bash
# The batch mode next to other ways of doing the same, per photo size (1, 4,
# 18, 100 megapixels) and kind (baseline, progressive and sideways JPEG, BMP,
# PNG, TIFF uncompressed and LZW): CPU time (user + system) and peak memory
# of one run on one photo, keep red and orange, --jobs 1. The commands of a
# row are taken in turns, RUNS times (default 7); each cell is the median
# with min-max. Then the wall time of 6 photos of 12-24 megapixels with
# --jobs 2 against --jobs 1.
#   bench/batch_bench.sh [BUILD_DIR]     (default build/bench, from `make bench`)
# Environment: RUNS=7, SIZES="1mp 4mp 18mp 100mp", KINDS="jpg progressive
# sideways bmp png tiff tiff-lzw", SLOW_UP_TO=18mp (ImageMagick,
# GraphicsMagick and numpy run up to this size: at 100 megapixels they need
# gigabytes).
#
# The columns: zelvane; floor = bench/stream_floor, libjpeg-turbo decode ->
# encode streamed in one process, no filter; djpeg|cjpeg -quality 80 (for a
# BMP, cjpeg alone); vips = `vips copy` to a JPEG at Q 80, one process, no
# filter; IM = ImageMagick convert with a hue mask (not exact); GM =
# GraphicsMagick decode -> encode, no filter; numpy = bench/numpy_splash.py,
# exact.
set -euo pipefail
build=${1:-build/bench}
zelvane=$build/zelvane
floor=$build/bench/stream_floor
measure=$build/bench/measure_run
for tool in "$zelvane" "$floor" "$build/bench/make_photos" "$measure"; do
  [ -x "$tool" ] || { echo "batch_bench: no $tool; run make bench first" >&2; exit 2; }
done
RUNS=${RUNS:-7}
SIZES=${SIZES:-1mp 4mp 18mp 100mp}
KINDS=${KINDS:-jpg progressive sideways bmp png tiff tiff-lzw}
SLOW_UP_TO=${SLOW_UP_TO:-18mp}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/photos" "$work/out" "$work/jobs"
"$build/bench/make_photos" "$work/photos" kinds
python=/usr/bin/python3 # Debian's, with python3-numpy and python3-pil
have() { command -v "$1" >/dev/null; }

# The photo of a size and kind, made from the baseline JPEG when needed.
photo_of() {
  local size=$1 kind=$2 base=$work/photos/$1
  case $kind in
    jpg) echo "$base.jpg" ;;
    progressive | sideways) echo "$base-$kind.jpg" ;;
    bmp) [ -e "$base.bmp" ] || djpeg -bmp -outfile "$base.bmp" "$base.jpg"; echo "$base.bmp" ;;
    png) [ -e "$base.png" ] || { djpeg -outfile "$base.ppm" "$base.jpg" && pnmtopng_or_vips "$base.ppm" "$base.png"; }
         echo "$base.png" ;;
    tiff) [ -e "$base.tif" ] || djpeg "$base.jpg" | pnmtotiff >"$base.tif" 2>/dev/null; echo "$base.tif" ;;
    tiff-lzw) [ -e "$base-lzw.tif" ] || djpeg "$base.jpg" | pnmtotiff -lzw >"$base-lzw.tif" 2>/dev/null
              echo "$base-lzw.tif" ;;
  esac
}
pnmtopng_or_vips() {
  if have vips; then vips copy "$1" "$2"; elif have pnmtopng; then pnmtopng "$1" >"$2"; else convert "$1" "$2"; fi
  rm -f "$1"
}

# The commands of a row, one a line: "name<TAB>command".
commands_for() {
  local photo=$1 kind=$2 size=$3 slow=$4
  printf 'zelvane\t%q --keep red,orange --jobs 1 --quiet --overwrite --out %q %q\n' "$zelvane" "$work/out" "$photo"
  case $kind in
    jpg | progressive | sideways)
      printf 'floor\t%q %q %q\n' "$floor" "$photo" "$work/out/floor.jpg"
      printf 'djpeg|cjpeg\tdjpeg %q | cjpeg -quality 80 >%q\n' "$photo" "$work/out/bare.jpg" ;;
    bmp) printf 'djpeg|cjpeg\tcjpeg -quality 80 %q >%q\n' "$photo" "$work/out/bare.jpg" ;;
  esac
  have vips && printf 'vips\tvips copy %q %q\n' "$photo" "$work/out/vips.jpg[Q=80]"
  if [ "$slow" = 1 ]; then
    # Gray where the HSL hue is outside red and orange: a hue mask from two
    # thresholds, and Rec. 709 luma through it (ImageMagick's own rounding).
    have convert && printf 'IM\tconvert %q -auto-orient \\( +clone -grayscale Rec709Luma \\) \\( -clone 0 -colorspace HSL -channel R -separate +channel \\( -clone 0 -threshold 8.2%% -negate \\) \\( -clone 0 -threshold 95.7%% \\) -delete 0 -compose Lighten -composite -negate \\) -compose Over -composite -quality 80 %q\n' "$photo" "$work/out/im.jpg"
    have gm && printf 'GM\tgm convert %q -auto-orient -quality 80 %q\n' "$photo" "$work/out/gm.jpg"
    "$python" -c "import numpy, PIL" 2>/dev/null &&
      printf 'numpy\t%q %q red,orange %q %q\n' "$python" "$here/numpy_splash.py" "$work/out/np" "$photo"
  fi
  return 0
}

# "cpu seconds, peak kB, minor faults, tree peak kB, exit status" of each
# run, appended to $work/<name>.runs. bench/measure_run counts CPU time to
# the microsecond; the peak is the largest process's (a decoder child's or
# the program's), the tree peak that of all of a run's processes together
# (their Pss summed).
run_once() {
  "$measure" "$2" >>"$work/$1.runs"
}
# "median (min-max)" of a column of $work/<name>.runs, scaled.
stat_of() {
  sort -g -k"$2" "$work/$1.runs" | awk -v c="$2" -v s="$3" -v f="$4" '
    { v[NR] = $c / s } END { m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
      printf f " (" f "-" f ")", m, v[1], v[NR] }'
}

echo "Machine: $(nproc) processors, $(sed -n 's/^model name\s*: //p' /proc/cpuinfo | head -1);" \
  "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "Per photo, one run each, keep red,orange, --jobs 1; $RUNS runs in turns;"
echo "CPU seconds, peak MB (largest process), tree peak MB (all processes"
echo "together) and minor page faults, median (min-max); the last column:"
echo "Zelvane's CPU time over this command's, run by run."
printf '%-6s %-11s %-12s %s\n' size kind command "CPU s | peak MB | tree MB | faults | Zelvane / this, CPU"
for size in $SIZES; do
  slow=1
  case "$SLOW_UP_TO $size" in 1mp\ 4mp | 1mp\ 18mp | 1mp\ 100mp | 4mp\ 18mp | 4mp\ 100mp | 18mp\ 100mp) slow=0 ;; esac
  for kind in $KINDS; do
    photo=$(photo_of "$size" "$kind")
    mkdir -p "$work/out/np"
    mapfile -t rows < <(commands_for "$photo" "$kind" "$size" "$slow")
    rm -f "$work"/*.runs
    for _ in $(seq "$RUNS"); do
      for row in "${rows[@]}"; do run_once "$(echo "${row%%$'\t'*}" | tr '|' '_')" "${row#*$'\t'}"; done
    done
    for row in "${rows[@]}"; do
      name=${row%%$'\t'*}
      file=$(echo "$name" | tr '|' '_')
      paste -d' ' "$work/zelvane.runs" "$work/$file.runs" | awk '{ print $1 / $(NF / 2 + 1) }' >"$work/ratio.runs"
      ratio=$([ "$file" = zelvane ] && echo - || stat_of ratio 1 1 %.2f)
      # A run that failed (a decoder's time limit on a busy machine) measured something else.
      failed=$(awk '$5 != 0' "$work/$file.runs" | wc -l)
      printf '%-6s %-11s %-12s %s | %s | %s | %s | %s%s\n' "$size" "$kind" "$name" "$(stat_of "$file" 1 1 %.3f)" \
        "$(stat_of "$file" 2 1024 %.1f)" "$(stat_of "$file" 4 1024 %.1f)" "$(stat_of "$file" 3 1 %d)" "$ratio" \
        "$([ "$failed" = 0 ] || echo " ($failed of $RUNS runs failed)")"
    done
  done
done

# --jobs 2 against --jobs 1 on 6 photos, wall seconds, in turns.
"$build/bench/make_photos" "$work/jobs" jobs
rm -f "$work"/*.runs
for _ in $(seq "$RUNS"); do
  for jobs in 1 2; do
    start=$(date +%s.%N)
    "$zelvane" --keep red,orange --jobs "$jobs" --quiet --overwrite --out "$work/out" "$work"/jobs/*.jpg
    end=$(date +%s.%N)
    echo "$start $end" | awk '{ printf "%.3f\n", $2 - $1 }' >>"$work/jobs$jobs.runs"
  done
done
paste "$work/jobs2.runs" "$work/jobs1.runs" | awk '{ print $1 / $2 }' >"$work/ratio.runs"
printf '\n6 photos of 12-24 MP, wall seconds: --jobs 1 %s, --jobs 2 %s; ratio 2/1 %s\n' \
  "$(stat_of jobs1 1 1 %.2f)" "$(stat_of jobs2 1 1 %.2f)" "$(stat_of ratio 1 1 %.2f)"
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
