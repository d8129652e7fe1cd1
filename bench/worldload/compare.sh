#!/usr/bin/env bash
# Times `halvorn --time 0 WORLD` against the Coin yardstick on the same generated worlds,
# side by side in one run: wall time and peak resident memory, several runs each. The
# worlds: the landscape of bench/worlds/generate_world.py (20 MB: nested Transforms, large
# face sets, interpolators and routes) and the flat world of generate_siblings.py (100,000
# named sibling Transforms, each around a Box of its own).
#
#   bench/worldload/compare.sh            # both worlds, 5 runs each
#   RUNS=9 SIZE_MB=40 SIBLINGS=200000 bench/worldload/compare.sh
#   WORLDS=siblings bench/worldload/compare.sh
#
# Builds RelWithDebInfo into build-rel (BUILD_DIR overrides) and installs what the
# measurement needs (libcoin-dev, GNU time) when it is missing. Goals: the landscape at
# most 0.5 times the yardstick's time, the sibling world at most 0.25 times, both with at
# most the yardstick's memory.
set -euo pipefail
export LC_ALL=C
# 100,000 siblings are 500,000 nodes, more than a world may hold by default.
export HALVORN_NODE_LIMIT=${HALVORN_NODE_LIMIT:-1M}
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${BUILD_DIR:-$root/build-rel}
runs=${RUNS:-5}
size_mb=${SIZE_MB:-20}
siblings=${SIBLINGS:-100000}
worlds=${WORLDS:-"landscape siblings"}

# shellcheck source=../measure.sh
source "$root/bench/measure.sh"

build_programs

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

failed=0
for name in $worlds; do
  case $name in
    landscape) world=$(generated_world "$size_mb"); time_goal=0.5 ;;
    siblings) world=$(generated_siblings "$siblings"); time_goal=0.25 ;;
    *) echo "compare: unknown world '$name' (landscape or siblings)" >&2; exit 2 ;;
  esac
  echo
  echo "world: $world ($(stat -c %s "$world") bytes)"

  # One untimed run each first, so both read the world from the page cache.
  "$player" --time 0 "$world" >/dev/null 2>&1 || true
  "$yardstick" "$world" >/dev/null 2>&1 || true

  # Taken in turns, so that a change in the machine's load touches both alike.
  for _ in $(seq "$runs"); do
    measure "halvorn-$name" "$player" --time 0 "$world"
    measure "yardstick-$name" "$yardstick" "$world"
  done

  printf '\n%-28s %10s %12s %7s\n' program "wall (s)" "peak (MB)" status
  for program in halvorn yardstick; do
    label="halvorn --time 0"
    [ "$program" = yardstick ] && label="Coin SoDB::readAllVRML"
    while read -r seconds kbytes status _; do
      printf '%-28s %10s %12.1f %7s\n' "$label" "$seconds" "$(calc "$kbytes / 1024")" "$status"
    done <"$scratch/$program-$name"
  done

  if ! runs_ok "halvorn-$name" "yardstick-$name"; then
    failed=1
    continue
  fi
  h_time=$(median "$scratch/halvorn-$name" 1)
  y_time=$(median "$scratch/yardstick-$name" 1)
  h_rss=$(median "$scratch/halvorn-$name" 2)
  y_rss=$(median "$scratch/yardstick-$name" 2)
  printf '\nmedian of %d runs, %s\n' "$runs" "$name"
  printf '  halvorn:   %8.3f s  %8.1f MB\n' "$h_time" "$(calc "$h_rss / 1024")"
  printf '  yardstick: %8.3f s  %8.1f MB\n' "$y_time" "$(calc "$y_rss / 1024")"
  printf '  time ratio %.2f (goal <= %s), memory ratio %.2f (goal <= 1)\n' \
    "$(calc "$h_time / $y_time")" "$time_goal" "$(calc "$h_rss / $y_rss")"
done
exit $failed
