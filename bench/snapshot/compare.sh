#!/usr/bin/env bash
# Times `halvorn --snapshot` (640x480) against `halvorn --time 0` and the Coin yardstick of
# bench/worldload (load only) on one world, side by side in one run: wall time and peak
# resident memory, several runs each, and their medians.
#
# Late snapshots (--time 100) are timed on that world and on an animated one (a TimeSensor
# driving interpolators; ANIMATED_WORLD overrides), beside the animated one at --time 0.
#
#   bench/snapshot/compare.sh                 # the generated 20 MB world, 5 runs each
#   bench/snapshot/compare.sh WORLD           # any world
#   RUNS=9 SIZE_MB=40 bench/snapshot/compare.sh
#
# Goals: the snapshot within 2 x the yardstick's time and 3 x its peak memory; the animated
# world's snapshot at --time 100 within 2 x its snapshot at --time 0.
# Builds RelWithDebInfo into build-rel (BUILD_DIR overrides) and installs what the
# measurement needs (libcoin-dev, GNU time) when it is missing.
set -euo pipefail
export LC_ALL=C
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${BUILD_DIR:-$root/build-rel}
runs=${RUNS:-5}
size_mb=${SIZE_MB:-20}

# shellcheck source=../measure.sh
source "$root/bench/measure.sh"

build_programs

if [ $# -ge 1 ]; then
  world=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
else
  world=$(generated_world "$size_mb")
fi
echo "world: $world ($(stat -c %s "$world") bytes)"
animated=${ANIMATED_WORLD:-$root/tests/worlds/good/animation.wrl}
echo "animated world: $animated"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
shot=$scratch/snapshot.png
# Headless whatever the desktop has, with a configuration of its own.
export HALVORN_DISPLAY=headless HALVORN_CONFIG=$scratch/config

# One untimed run each first, so all read the world from the page cache.
for file in "$world" "$animated"; do
  "$player" --size 640x480 --snapshot "$shot" "$file" >/dev/null 2>&1 || true
done
"$yardstick" "$world" >/dev/null 2>&1 || true

for _ in $(seq "$runs"); do
  rm -f "$shot"
  measure snapshot "$player" --size 640x480 --snapshot "$shot" "$world"
  measure late "$player" --size 640x480 --time 100 --snapshot "$shot" "$world"
  measure load "$player" --time 0 "$world"
  measure yardstick "$yardstick" "$world"
  measure animated "$player" --size 640x480 --snapshot "$shot" "$animated"
  measure animated_late "$player" --size 640x480 --time 100 --snapshot "$shot" "$animated"
done

names="snapshot late load yardstick animated animated_late"
printf '\n%-40s %10s %12s %7s\n' program "wall (s)" "peak (MB)" status
for name in $names; do
  case $name in
    snapshot) label="halvorn --snapshot (640x480)" ;;
    late) label="halvorn --time 100 --snapshot" ;;
    load) label="halvorn --time 0" ;;
    yardstick) label="Coin SoDB::readAllVRML" ;;
    animated) label="animated: halvorn --snapshot" ;;
    animated_late) label="animated: halvorn --time 100 --snapshot" ;;
  esac
  while read -r seconds kbytes status _; do
    printf '%-40s %10s %12.1f %7s\n' "$label" "$seconds" "$(calc "$kbytes / 1024")" "$status"
  done <"$scratch/$name"
done

runs_ok $names || exit 1
printf '\nmedian of %d runs\n' "$runs"
for name in $names; do
  printf '  %-15s %8.3f s  %8.1f MB\n' "$name:" "$(median "$scratch/$name" 1)" \
    "$(calc "$(median "$scratch/$name" 2) / 1024")"
done
s_time=$(median "$scratch/snapshot" 1)
y_time=$(median "$scratch/yardstick" 1)
s_rss=$(median "$scratch/snapshot" 2)
y_rss=$(median "$scratch/yardstick" 2)
printf '  snapshot / yardstick: time %.2f (goal <= 2), memory %.2f (goal <= 3)\n' \
  "$(calc "$s_time / $y_time")" "$(calc "$s_rss / $y_rss")"
printf '  late / snapshot: time %.2f\n' "$(calc "$(median "$scratch/late" 1) / $s_time")"
printf '  animated at --time 100 / at --time 0: time %.2f (goal <= 2)\n' \
  "$(calc "$(median "$scratch/animated_late" 1) / $(median "$scratch/animated" 1)")"

