#!/usr/bin/env bash
# The batch mode on generated 12- to 24-megapixel photos (keep red and
# orange): per photo, the CPU time and peak memory of one zelvane run next
# to `djpeg | cjpeg -quality 80` of the same photo; the wall time of the
# whole batch with --jobs 2 against --jobs 1; and, where installed, the
# same batch through ImageMagick and through an exact numpy script, as
# ratios of CPU time and peak memory.
#   bench/batch_bench.sh [BUILD_DIR]    (default build/bench, from `make bench`)
set -euo pipefail
build=${1:-build/bench}
zelvane=$build/zelvane
[ -x "$zelvane" ] || { echo "batch_bench: no $zelvane; run make bench first" >&2; exit 2; }
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/photos" "$work/out"
"$build/bench/make_photos" "$work/photos"
photos=("$work"/photos/*.jpg)

# "user+system seconds  peak kilobytes" of a command, the best of three runs.
measure() {
  local best_cpu="" best_kb=""
  for _ in 1 2 3; do
    rm -rf "$work/out" && mkdir "$work/out"
    /usr/bin/time -f "%U %S %M" -o "$work/time" "$@" >/dev/null 2>&1
    read -r user sys kb <"$work/time"
    local cpu
    cpu=$(echo "$user + $sys" | bc -l)
    if [ -z "$best_cpu" ] || [ "$(echo "$cpu < $best_cpu" | bc -l)" = 1 ]; then best_cpu=$cpu; fi
    if [ -z "$best_kb" ] || [ "$kb" -lt "$best_kb" ]; then best_kb=$kb; fi
  done
  echo "$best_cpu $best_kb"
}

# Wall seconds of a command, the best of three runs.
wall() {
  local best="" start end took
  for _ in 1 2 3; do
    rm -rf "$work/out" && mkdir "$work/out"
    start=$(date +%s.%N)
    "$@" >/dev/null 2>&1
    end=$(date +%s.%N)
    took=$(echo "$end - $start" | bc -l)
    if [ -z "$best" ] || [ "$(echo "$took < $best" | bc -l)" = 1 ]; then best=$took; fi
  done
  echo "$best"
}

ratio() { printf "%.2f" "$(echo "$1 / $2" | bc -l)"; }

echo "Per photo, keep red,orange, one job (best of 3; CPU = user + system):"
printf "%-10s %12s %10s %20s %8s\n" photo "zelvane CPU" "peak MB" "djpeg|cjpeg -q80 CPU" ratio
total_ours=0 total_ours_kb=0
for photo in "${photos[@]}"; do
  read -r ours ours_kb < <(measure "$zelvane" --keep red,orange --jobs 1 --quiet --out "$work/out" "$photo")
  read -r bare _ < <(measure sh -c 'djpeg "$1" | cjpeg -quality 80 >"$2"' sh "$photo" "$work/out/bare.jpg")
  printf "%-10s %11.2fs %10d %19.2fs %8s\n" "$(basename "$photo")" "$ours" $((ours_kb / 1024)) "$bare" \
    "$(ratio "$ours" "$bare")"
  total_ours=$(echo "$total_ours + $ours" | bc -l)
  [ "$ours_kb" -gt "$total_ours_kb" ] && total_ours_kb=$ours_kb
done

one=$(wall "$zelvane" --keep red,orange --jobs 1 --quiet --out "$work/out" "${photos[@]}")
two=$(wall "$zelvane" --keep red,orange --jobs 2 --quiet --out "$work/out" "${photos[@]}")
printf "\nWhole batch of %d photos: --jobs 1 %.2fs, --jobs 2 %.2fs wall (best of 3): speed-up %s on %d processors\n" \
  "${#photos[@]}" "$one" "$two" "$(ratio "$one" "$two")" "$(nproc)"
# Other programs on the machine weigh on wall times: say how busy it was.
echo "load average (1, 5, 15 minutes): $(cut -d' ' -f1-3 /proc/loadavg)"

echo
echo "The same batch another way, one photo at a time (CPU and peak memory of the slowest photo's"
echo "run as ratios to zelvane --jobs 1 over the same photos):"
read -r batch_cpu batch_kb < <(measure "$zelvane" --keep red,orange --jobs 1 --quiet --out "$work/out" "${photos[@]}")
if command -v convert >/dev/null; then
  # Gray where the HSL hue is outside red and orange (0-29 and 345-360
  # degrees): a hue mask from two thresholds, and Rec. 709 luma through it.
  # Not exact: ImageMagick's hue and rounding are its own.
  magick_batch() {
    for photo in "${photos[@]}"; do
      convert "$photo" -auto-orient \
        \( +clone -grayscale Rec709Luma \) \
        \( -clone 0 -colorspace HSL -channel R -separate +channel \
           \( -clone 0 -threshold 8.2% -negate \) \( -clone 0 -threshold 95.7% \) -delete 0 \
           -compose Lighten -composite -negate \) \
        -compose Over -composite -quality 80 "$work/out/$(basename "$photo")"
    done
  }
  read -r magick magick_kb < <(measure bash -c "$(declare -f magick_batch); photos=(${photos[*]}); work=$work; magick_batch")
  printf "ImageMagick %s (convert, HSL hue mask + Rec709Luma): CPU %.2fs = %s x zelvane's %.2fs; peak %d MB = %s x\n" \
    "$(convert -version | sed -n 's/^Version: ImageMagick \([^ ]*\).*/\1/p')" "$magick" \
    "$(ratio "$magick" "$batch_cpu")" "$batch_cpu" $((magick_kb / 1024)) "$(ratio "$magick_kb" "$batch_kb")"
else
  echo "ImageMagick: not installed (scripts/setup bench)"
fi
python=/usr/bin/python3  # Debian's, with python3-numpy and python3-pil
if "$python" -c "import numpy, PIL" 2>/dev/null; then
  read -r numpy numpy_kb < <(measure "$python" "$here/numpy_splash.py" red,orange "$work/out" "${photos[@]}")
  printf "numpy + Pillow (bench/numpy_splash.py, exact): CPU %.2fs = %s x zelvane's %.2fs; peak %d MB = %s x\n" \
    "$numpy" "$(ratio "$numpy" "$batch_cpu")" "$batch_cpu" $((numpy_kb / 1024)) "$(ratio "$numpy_kb" "$batch_kb")"
else
  echo "numpy + Pillow: not installed (scripts/setup bench)"
fi
