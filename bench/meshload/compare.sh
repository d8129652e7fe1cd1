#!/usr/bin/env bash
# Times `halvorn --snapshot` (load and first frame) on a world of one IndexedFaceSet of a
# million triangles against the Coin yardstick of bench/worldload (load) on the same
# world, side by side in one run: wall time and peak resident memory, several runs each,
# for the mesh with per-vertex normals and the mesh whose normals the player generates.
#
#   bench/meshload/compare.sh                 # 1,000,000 triangles, 5 runs each
#   RUNS=9 TRIANGLES=2000000 bench/meshload/compare.sh
#
# Builds RelWithDebInfo into build-rel (BUILD_DIR overrides) and installs what the
# measurement needs (libcoin-dev, GNU time) when it is missing. Goal: the player's load
# plus first frame within 3 times the yardstick's load.
set -euo pipefail
export LC_ALL=C
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${BUILD_DIR:-$root/build-rel}
runs=${RUNS:-5}
triangles=${TRIANGLES:-1000000}
size=${SIZE:-640x480}

# shellcheck source=../measure.sh
source "$root/bench/measure.sh"

build_programs

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# A configuration folder of its own: the shared one may name another build's render
# back-end, and the player would then draw with that build's libraries.
export HALVORN_CONFIG=$scratch/config

failed=0
for variant in normals generated; do
  world=$build/worlds/mesh-${triangles}-${variant}.wrl
  if [ ! -s "$world" ]; then
    mkdir -p "$(dirname "$world")"
    flags=()
    [ "$variant" = generated ] && flags=(--no-normals)
    python3 "$root/bench/meshload/generate_mesh.py" --triangles "$triangles" "${flags[@]}" "$world.tmp"
    mv "$world.tmp" "$world"
  fi
  echo
  echo "world: $world ($(stat -c %s "$world") bytes)"
  picture=$scratch/frame.png
  rm -f "$scratch/halvorn-$variant" "$scratch/yardstick-$variant"

  # One untimed run each first, so both read the world from the page cache.
  "$player" --size "$size" --snapshot "$picture" "$world" >/dev/null 2>&1 || true
  "$yardstick" "$world" >/dev/null 2>&1 || true

  for _ in $(seq "$runs"); do
    measure "halvorn-$variant" "$player" --size "$size" --snapshot "$picture" "$world"
    measure "yardstick-$variant" "$yardstick" "$world"
  done

  printf '\n%-36s %10s %12s %7s\n' program "wall (s)" "peak (MB)" status
  for name in halvorn yardstick; do
    label="halvorn --snapshot ($variant)"
    [ "$name" = yardstick ] && label="Coin SoDB::readAllVRML"
    while read -r seconds kbytes status _; do
      printf '%-36s %10s %12.1f %7s\n' "$label" "$seconds" "$(calc "$kbytes / 1024")" "$status"
    done <"$scratch/$name-$variant"
  done

  if ! runs_ok "halvorn-$variant" "yardstick-$variant"; then
    failed=1
    continue
  fi
  h_time=$(median "$scratch/halvorn-$variant" 1)
  y_time=$(median "$scratch/yardstick-$variant" 1)
  h_rss=$(median "$scratch/halvorn-$variant" 2)
  y_rss=$(median "$scratch/yardstick-$variant" 2)
  printf '\nmedian of %d runs, %s\n' "$runs" "$variant"
  printf '  halvorn load + first frame: %8.3f s  %8.1f MB\n' "$h_time" "$(calc "$h_rss / 1024")"
  printf '  yardstick load:             %8.3f s  %8.1f MB\n' "$y_time" "$(calc "$y_rss / 1024")"
  printf '  time ratio %.2f (goal <= 3), memory ratio %.2f\n' \
    "$(calc "$h_time / $y_time")" "$(calc "$h_rss / $y_rss")"
done
exit $failed
