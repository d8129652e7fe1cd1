#!/bin/sh
# Makes the movies of the movie tests with the ffmpeg tool.
#   colours8.mpg: 4 s of 64 x 64 pictures at 24 per second, an MPEG-1 program stream: red,
#     blue, lime, yellow, magenta, cyan, white and black for half a second each. The
#     container's own length guess for it is 3.83 s.
#   large.mkv: 1 s of red 8192 x 64 pictures (H.264), wider than any texture (and cheap to
#     decode: bench/moviedecode/large.sh times a movie of 8192 x 4096).
#   oversize.mkv: 1 s of red 8208 x 16 pictures (H.264), wider than a picture may be.
set -e
cd "$(dirname "$0")"
inputs=""
streams=""
n=0
for colour in red blue lime yellow magenta cyan white black; do
  inputs="$inputs -f lavfi -i color=c=$colour:s=64x64:r=24:d=0.5"
  streams="$streams[$n]"
  n=$((n + 1))
done
# shellcheck disable=SC2086
ffmpeg -v error -y $inputs -filter_complex "${streams}concat=n=$n:v=1:a=0" -c:v mpeg1video -q:v 4 -g 12 colours8.mpg
ffmpeg -v error -y -f lavfi -i "color=c=red:s=8192x64:r=24:d=1" -c:v libx264 -pix_fmt yuv420p large.mkv
ffmpeg -v error -y -f lavfi -i "color=c=red:s=8208x16:r=24:d=1" -c:v libx264 -pix_fmt yuv420p oversize.mkv
