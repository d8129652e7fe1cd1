#!/usr/bin/env bash
# Times `halvorn --time 0 WORLD` against the Coin yardstick on the same generated world,
# side by side in one run: wall time and peak resident memory, several runs each.
#
#   bench/worldload/compare.sh            # 20 MB world, 5 runs each
#   RUNS=9 SIZE_MB=40 bench/worldload/compare.sh
#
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

world=$(generated_world "$size_mb")
echo "world: $world ($(stat -c %s "$world") bytes)"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# One untimed run each first, so both read the world from the page cache.
"$player" --time 0 "$world" >/dev/null 2>&1 || true
"$yardstick" "$world" >/dev/null 2>&1 || true

for _ in $(seq "$runs"); do
  measure halvorn "$player" --time 0 "$world"
  measure yardstick "$yardstick" "$world"
done

printf '\n%-28s %10s %12s %7s\n' program "wall (s)" "peak (MB)" status
for name in halvorn yardstick; do
  label=$name
  [ "$name" = halvorn ] && label="halvorn --time 0"
  [ "$name" = yardstick ] && label="Coin SoDB::readAllVRML"
  while read -r seconds kbytes status; do
    printf '%-28s %10s %12.1f %7s\n' "$label" "$seconds" "$(calc "$kbytes / 1024")" "$status"
  done <"$scratch/$name"
done

h_time=$(median "$scratch/halvorn" 1)
y_time=$(median "$scratch/yardstick" 1)
h_rss=$(median "$scratch/halvorn" 2)
y_rss=$(median "$scratch/yardstick" 2)
printf '\nmedian of %d runs\n' "$runs"
printf '  halvorn:   %8.3f s  %8.1f MB\n' "$h_time" "$(calc "$h_rss / 1024")"
printf '  yardstick: %8.3f s  %8.1f MB\n' "$y_time" "$(calc "$y_rss / 1024")"
printf '  time ratio %.2f (goal <= 1), memory ratio %.2f (goal <= 2)\n' \
  "$(calc "$h_time / $y_time")" "$(calc "$h_rss / $y_rss")"

if grep -qv ' 0$' "$scratch/halvorn"; then
  echo "compare: halvorn did not exit 0; its last log lines:" >&2
  tail -n 5 "$scratch/halvorn.stderr" >&2
  exit 1
fi
