#!/usr/bin/env bash
# A snapshot of a world whose movie is larger than any texture: 1 s of 8192 x 4096 H.264
# pictures, shot at 0.5 s by `halvorn --snapshot`, several
# runs: wall time and peak resident memory, and the warning that the pictures are shown
# smaller. A world of the same movie at 64 x 64 is shot beside it as the yardstick.
#
#   bench/moviedecode/large.sh              # 5 runs each
#   RUNS=9 bench/moviedecode/large.sh
#
# Builds RelWithDebInfo into build-rel (BUILD_DIR overrides). Goal: the large movie's
# snapshot within 30 s and 500 MB, with its one warning.
set -euo pipefail
export LC_ALL=C
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${BUILD_DIR:-$root/build-rel}
runs=${RUNS:-5}

# shellcheck source=../measure.sh
source "$root/bench/measure.sh"

install_missing time ffmpeg
BUILD_TYPE=RelWithDebInfo BUILD_DIR="$build" \
  BUILD_TARGETS="halvorn hvm13_dshow kel11_d3d kel11_d3dCaps kel11_norender hvpl_formats" "$root/scripts/build.sh"
player=$build/bin/halvorn
[ -x "$player" ] || { echo "large: $player was not built" >&2; exit 1; }

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export HALVORN_CONFIG=$scratch/config
large=$scratch/large.mkv
small=$scratch/small.mkv
ffmpeg -v error -nostdin -y -f lavfi -i "color=c=red:s=8192x4096:r=24:d=1" -c:v libx264 -pix_fmt yuv420p "$large"
ffmpeg -v error -nostdin -y -f lavfi -i "color=c=red:s=64x64:r=24:d=1" -c:v libx264 -pix_fmt yuv420p "$small"
world() {
  cat >"$scratch/$1.wrl" <<WORLD
#VRML V2.0 utf8
Shape {
  appearance Appearance { texture MovieTexture { url "file://$2" startTime 1000000000 } }
  geometry Box { }
}
WORLD
}
world large "$large"
world small "$small"

# One untimed run each, so the files are in the page cache.
for name in large small; do "$player" --time 0.5 --snapshot "$scratch/$name.png" "$scratch/$name.wrl" 2>/dev/null || true; done

for _ in $(seq "$runs"); do
  for name in large small; do
    measure "$name" "$player" --time 0.5 --snapshot "$scratch/$name.png" "$scratch/$name.wrl"
  done
done

printf '\n%-28s %10s %12s %7s\n' world "wall (s)" "peak (MB)" status
for name in large small; do
  while read -r seconds kbytes status _; do
    printf '%-28s %10s %12.1f %7s\n' "$name" "$seconds" "$(calc "$kbytes / 1024")" "$status"
  done <"$scratch/$name"
done

runs_ok large small || exit 1
printf '\nmedian of %d runs\n' "$runs"
for name in large small; do
  printf '  %-6s %8.3f s %8.1f MB\n' "$name" "$(median "$scratch/$name" 1)" "$(calc "$(median "$scratch/$name" 2) / 1024")"
done
printf '  goal: large within 30 s and 500 MB\n'
grep -h 'warning:' "$scratch/large.stderr" | sort -u || true
