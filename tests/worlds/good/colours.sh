#!/bin/sh
# Makes colours.mpg, the movie of movie.wrl: 2 s of 64 x 64 pictures at 24 per second,
# red, blue, green and yellow for half a second each.
ffmpeg -f lavfi -i "color=c=red:s=64x64:r=24:d=0.5" -f lavfi -i "color=c=blue:s=64x64:r=24:d=0.5" \
  -f lavfi -i "color=c=lime:s=64x64:r=24:d=0.5" -f lavfi -i "color=c=yellow:s=64x64:r=24:d=0.5" \
  -filter_complex "[0][1][2][3]concat=n=4:v=1:a=0" -c:v mpeg1video -q:v 4 -g 12 -y colours.mpg
