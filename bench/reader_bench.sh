#!/usr/bin/env bash
# The batch of two builds side by side on the formats their readers differ
# in: an earlier program (BEFORE, such as one made by bench/program_before)
# against this build's.
#   1. Photos of 12 and 18 megapixels as PNG, TIFF (plain and LZW) and WebP
#      (lossy and lossless): CPU seconds and peak MB of one run each, keep
#      red and orange, --jobs 1, the two programs in turns RUNS times
#      (default 5); median (min-max), and this build's CPU over the earlier
#      one's, run by run. The peak is the largest process of the run (a
#      decoder child counts on its own). A run that writes nothing (a
#      decoder over its time limit on a busy machine) is said below its row.
#   2. Small 8-bit files of every layout those formats have, GIF too: the
#      two programs' outputs compared byte for byte.
# The photos and files are written with netpbm, libtiff's tiffcp and
# libwebp's cwebp (scripts/setup) from bench/make_photos' photos.
#   bench/reader_bench.sh BEFORE_PROGRAM [BUILD_DIR]   (default build/bench)
# Environment: RUNS=5, PHOTOS="12mp 18mp" (empty: the small files alone).
set -euo pipefail
before=$(realpath "${1:?usage: bench/reader_bench.sh BEFORE_PROGRAM [BUILD_DIR]}")
build=${2:-build/bench}
after=$build/zelvane
measure=$build/bench/measure_run
for tool in "$before" "$after" "$build/bench/make_photos" "$measure"; do
  [ -x "$tool" ] || { echo "reader_bench: no $tool" >&2; exit 2; }
done
RUNS=${RUNS:-5}
PHOTOS=${PHOTOS-12mp 18mp}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/photos" "$work/files" "$work/out-before" "$work/out-after"
"$build/bench/make_photos" "$work/photos" jobs

# "median (min-max)" of a column of a file of runs, scaled.
stat_of() {
  sort -g -k"$2" "$1" | awk -v c="$2" -v s="$3" -v f="$4" '
    { v[NR] = $c / s } END { m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
      printf f " (" f "-" f ")", m, v[1], v[NR] }'
}
batch() { # program output-folder file
  printf '%q --keep red,orange --jobs 1 --quiet --overwrite --out %q %q' "$1" "$2" "$3"
}

echo "Machine: $(nproc) processors, $(sed -n 's/^model name\s*: //p' /proc/cpuinfo | head -1);" \
  "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "before: $before; after: $after"
echo "Each run: $(batch PROGRAM OUT FILE)"
echo "$RUNS runs of each in turns; median (min-max)."
echo
echo "| photo | file | before CPU s | after CPU s | after/before CPU | before peak MB | after peak MB |"
echo "|---|---|---|---|---|---|---|"
for size in $PHOTOS; do
  base=$work/photos/$size
  djpeg -outfile "$base.ppm" "$base.jpg"
  pnmtopng "$base.ppm" >"$base.png"
  pnmtotiff "$base.ppm" >"$base.tif" 2>/dev/null
  pnmtotiff -lzw "$base.ppm" >"$base-lzw.tif" 2>/dev/null
  cwebp -quiet -q 90 "$base.png" -o "$base.webp"
  cwebp -quiet -lossless -m 1 "$base.png" -o "$base-lossless.webp"
  rm -f "$base.ppm"
  for photo in "$base.png" "$base.tif" "$base-lzw.tif" "$base.webp" "$base-lossless.webp"; do
    rm -f "$work"/*.runs
    out=$(basename "${photo%.*}").jpg
    failed=""
    for _ in $(seq "$RUNS"); do
      for side in before after; do
        rm -f "$work/out-$side/$out"
        "$measure" "$(batch "${!side}" "$work/out-$side" "$photo")" >>"$work/$side.runs"
        [ -e "$work/out-$side/$out" ] || failed="$failed $side"
      done
    done
    paste -d' ' "$work/after.runs" "$work/before.runs" | awk '{ print $1 / $4 }' >"$work/ratio.runs"
    printf '| %s | %s, %s MB | %s | %s | %s | %s | %s |\n' "$size" "$(basename "$photo" | sed "s/^$size//; s/^-//")" \
      "$(($(stat -c %s "$photo") >> 20))" "$(stat_of "$work/before.runs" 1 1 %.3f)" \
      "$(stat_of "$work/after.runs" 1 1 %.3f)" "$(stat_of "$work/ratio.runs" 1 1 %.2f)" \
      "$(stat_of "$work/before.runs" 2 1024 %.0f)" "$(stat_of "$work/after.runs" 2 1024 %.0f)"
    # A run that wrote nothing is counted all the same: say so.
    [ -z "$failed" ] || echo "| | runs that wrote nothing:$failed | | | | | |"
  done
done

# The small files: a 600-pixel-wide cut of the first photo.
f=$work/files
djpeg -scale 1/8 -outfile "$f/rgb.ppm" "$work/photos/12mp.jpg"
ppmtopgm "$f/rgb.ppm" >"$f/gray.pgm"
pgmramp -lr "$(pamfile -size "$f/rgb.ppm" | cut -d' ' -f1)" "$(pamfile -size "$f/rgb.ppm" | cut -d' ' -f2)" >"$f/ramp.pgm"
pnmquant 256 "$f/rgb.ppm" >"$f/quant.ppm" 2>/dev/null
pnmtopng "$f/rgb.ppm" >"$f/png-rgb.png"
pnmtopng -interlace "$f/rgb.ppm" >"$f/png-rgb-interlaced.png"
pnmtopng "$f/quant.ppm" >"$f/png-palette.png"
pnmtopng "$f/gray.pgm" >"$f/png-gray.png"
pnmtopng -alpha="$f/ramp.pgm" "$f/rgb.ppm" >"$f/png-rgba.png"
pnmtopng -alpha="$f/ramp.pgm" "$f/gray.pgm" >"$f/png-gray-alpha.png"
pnmtotiff "$f/rgb.ppm" >"$f/tiff-strip.tif" 2>/dev/null
tiffcp -c lzw "$f/tiff-strip.tif" "$f/tiff-strip-lzw.tif"
tiffcp -c zip "$f/tiff-strip.tif" "$f/tiff-strip-deflate.tif"
tiffcp -t -w 64 -l 64 -c lzw "$f/tiff-strip.tif" "$f/tiff-tile-lzw.tif"
tiffcp -t -w 64 -l 64 -c zip "$f/tiff-strip.tif" "$f/tiff-tile-deflate.tif"
pnmtotiff "$f/gray.pgm" >"$f/tiff-gray.tif" 2>/dev/null
pnmtotiff "$f/quant.ppm" >"$f/tiff-palette.tif" 2>/dev/null
cwebp -quiet -q 80 "$f/png-rgb.png" -o "$f/webp-lossy.webp"
cwebp -quiet -lossless "$f/png-rgb.png" -o "$f/webp-lossless.webp"
cwebp -quiet -q 80 "$f/png-rgba.png" -o "$f/webp-lossy-alpha.webp"
cwebp -quiet -lossless "$f/png-rgba.png" -o "$f/webp-lossless-alpha.webp"
ppmtogif "$f/quant.ppm" >"$f/gif.gif" 2>/dev/null
# Transparent where the color of the first pixel is.
first=$(pamcut -left 0 -top 0 -width 1 -height 1 "$f/quant.ppm" | pnmtoplainpnm | tail -1 |
  awk '{ printf "rgb:%02x/%02x/%02x", $1, $2, $3 }')
ppmtogif -interlace -transparent="$first" "$f/quant.ppm" >"$f/gif-interlaced-transparent.gif" 2>/dev/null
size=$(pamfile -size "$f/rgb.ppm" | tr ' ' x)
rm -f "$f"/*.p?m
echo
echo "8-bit files of $size, each through both programs; outputs compared with cmp."
echo
echo "| file | what file(1) says | outputs |"
echo "|---|---|---|"
for file in "$f"/*; do
  name=$(basename "$file")
  out=${name%.*}.jpg
  said_before=$("$before" --keep red,orange --jobs 1 --quiet --overwrite --out "$work/out-before" "$file" 2>&1) || true
  said_after=$("$after" --keep red,orange --jobs 1 --quiet --overwrite --out "$work/out-after" "$file" 2>&1) || true
  if [ ! -e "$work/out-before/$out" ] || [ ! -e "$work/out-after/$out" ]; then
    result="not written: before said '${said_before:-nothing}', after '${said_after:-nothing}'"
  elif cmp -s "$work/out-before/$out" "$work/out-after/$out"; then
    result="byte-identical"
  else
    result="differ: $(cmp "$work/out-before/$out" "$work/out-after/$out" | sed 's/.*: //')"
  fi
  printf '| %s | %s | %s |\n' "$name" "$(file -b "$file" | cut -d, -f1-4)" "$result"
done
echo
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
