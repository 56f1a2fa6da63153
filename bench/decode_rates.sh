#!/usr/bin/env bash
# Each reader's decode rate on photo-like pictures, the figures behind the
# processor time a contained decode may take (cpuMsPerMegapixel in
# src/formats/reader_table.cpp): CPU seconds per megapixel of one decode in
# process (bench/containment_cost in-process: the library and our
# conversion, the file read whole, as a decoder child does), for photos of
# 12 and 24 megapixels (bench/make_photos' photos, noise on gradients and
# blobs) as PNG, TIFF (none, LZW, deflate, JPEG), WebP (lossy, lossless),
# GIF (gray: a photo in 256 levels), HEIC, AVIF and JPEG XL, written with
# each library's own tool (scripts/setup; the HEIF and JPEG XL encoders at
# fast settings, which take minutes less). Median of RUNS runs (default 3)
# of COUNT decodes each (default 3).
#   bench/decode_rates.sh [BUILD_DIR]   (default build/bench: make bench builds it)
set -euo pipefail
build=${1:-build/bench}
cost=$build/bench/containment_cost
measure=$build/bench/measure_run
for tool in "$cost" "$measure" "$build/bench/make_photos"; do
  [ -x "$tool" ] || { echo "decode_rates: no $tool" >&2; exit 2; }
done
RUNS=${RUNS:-3}
COUNT=${COUNT:-3}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/bench/make_photos" "$work" jobs

echo "Machine: $(nproc) processors, $(sed -n 's/^model name\s*: //p' /proc/cpuinfo | head -1);" \
  "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "Each: $measure \"$cost in-process $COUNT FILE\", $RUNS runs, median CPU / $COUNT / megapixels"
echo
echo "| photo | format | file MB | CPU s per megapixel |"
echo "|---|---|---|---|"
for size in 12mp 24mp; do
  base=$work/$size
  djpeg -outfile "$base.ppm" "$base.jpg"
  pnmtopng "$base.ppm" >"$base.png"
  pnmtotiff "$base.ppm" >"$base-none.tif" 2>/dev/null
  tiffcp -c lzw "$base-none.tif" "$base-lzw.tif"
  tiffcp -c zip "$base-none.tif" "$base-deflate.tif"
  tiffcp -c jpeg:90 -r 16 "$base-none.tif" "$base-jpeg.tif"
  cwebp -quiet -q 90 "$base.png" -o "$base-lossy.webp"
  cwebp -quiet -lossless "$base.png" -o "$base-lossless.webp"
  ppmtopgm "$base.ppm" | pamtogif >"$base.gif" 2>/dev/null
  heif-enc -q 90 -p preset=ultrafast -o "$base.heic" "$base.png" >/dev/null
  heif-enc -A -q 90 -p speed=9 -o "$base.avif" "$base.png" >/dev/null
  cjxl -d 1 -e 4 --quiet "$base.png" "$base.jxl" 2>/dev/null
  megapixels=$(head -c 64 "$base.ppm" | awk 'NR == 2 { print $1 * $2 / 1e6; exit }')
  rm -f "$base.ppm"
  for file in "$base.png" "$base-none.tif" "$base-lzw.tif" "$base-deflate.tif" "$base-jpeg.tif" "$base-lossy.webp" \
    "$base-lossless.webp" "$base.gif" "$base.heic" "$base.avif" "$base.jxl"; do
    for _ in $(seq "$RUNS"); do "$measure" "$cost in-process $COUNT $file"; done | sort -g -k1 |
      awk -v n="$RUNS" -v c="$COUNT" -v mp="$megapixels" -v s="$size" -v f="$(basename "$file" | sed "s/^$size-*//; s/^[.]//")" \
        -v mb="$(($(stat -c %s "$file") >> 20))" '
        { cpu[NR] = $1; if ($5 != 0) failed = 1 }
        END { printf "| %s | %s | %s | %.3f%s |\n", s, f, mb, cpu[int((n + 1) / 2)] / c / mp, failed ? " (failed)" : "" }'
  done
done
