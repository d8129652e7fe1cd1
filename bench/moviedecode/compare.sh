#!/usr/bin/env bash
# Decodes a 10 s 640 x 480 25 fps MPEG-4 movie into RGB24 pictures, side by side with
# `ffmpeg -threads 1 -i FILE -pix_fmt rgb24 -f null -` and with moviedecode_driver (the
# filter graph of platform/directshow, one decoding thread, a renderer that takes every
# picture at once, no clock), several runs each: wall time and peak resident memory.
#
#   bench/moviedecode/compare.sh              # 5 runs each
#   RUNS=9 bench/moviedecode/compare.sh
#
# Builds RelWithDebInfo into build-rel (BUILD_DIR overrides). Goal: within 1.5 times the
# ffmpeg tool's wall time.
set -euo pipefail
export LC_ALL=C
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${BUILD_DIR:-$root/build-rel}
runs=${RUNS:-5}

# shellcheck source=../measure.sh
source "$root/bench/measure.sh"

install_missing time ffmpeg
BUILD_TYPE=RelWithDebInfo BUILD_DIR="$build" BUILD_TARGETS="moviedecode_driver" "$root/scripts/build.sh"
driver=$build/bench/moviedecode_driver
[ -x "$driver" ] || { echo "compare: $driver was not built" >&2; exit 1; }

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
movie=$build/movies/testsrc-640x480-25fps-10s.avi
if [ ! -s "$movie" ]; then
  mkdir -p "$(dirname "$movie")"
  ffmpeg -v error -nostdin -y -f lavfi -i testsrc=size=640x480:rate=25:duration=10 -c:v mpeg4 -q:v 3 "$movie"
fi
echo "movie: $movie ($(stat -c %s "$movie") bytes)"

# One untimed run each, so the file is in the page cache.
ffmpeg -v error -nostdin -threads 1 -i "$movie" -pix_fmt rgb24 -f null - >/dev/null
"$driver" "$movie" >/dev/null

for _ in $(seq "$runs"); do
  measure ffmpeg ffmpeg -v error -nostdin -threads 1 -i "$movie" -pix_fmt rgb24 -f null -
  measure driver "$driver" "$movie"
done

printf '\n%-28s %10s %12s %7s\n' program "wall (s)" "peak (MB)" status
for name in ffmpeg driver; do
  while read -r seconds kbytes status _; do
    printf '%-28s %10s %12.1f %7s\n' "$name" "$seconds" "$(calc "$kbytes / 1024")" "$status"
  done <"$scratch/$name"
done

runs_ok ffmpeg driver || exit 1
f_time=$(median "$scratch/ffmpeg" 1)
d_time=$(median "$scratch/driver" 1)
printf '\nmedian of %d runs\n' "$runs"
printf '  ffmpeg -threads 1:   %8.3f s\n' "$f_time"
printf '  moviedecode_driver:  %8.3f s\n' "$d_time"
printf '  time ratio %.2f (goal <= 1.5)\n' "$(calc "$d_time / $f_time")"

