#!/usr/bin/env bash
# Loads the flat world of generate_siblings.py (100,000 named sibling Transforms, each around
# a Box of its own) with `halvorn --time 0`, in turns as the machine stands and beside a
# CPU-busy background: SPINNERS processes (one a core by default) that spin while the busy
# runs go, started and ended by this script. Prints each run's wall time, processor time
# and peak memory, their medians and the ratio of the busy runs' wall time to the others'.
#
#   bench/worldload/busy.sh                     # 5 runs of each
#   RUNS=9 SIBLINGS=200000 SPINNERS=16 bench/worldload/busy.sh
#
# Builds the player RelWithDebInfo into build-rel (BUILD_DIR overrides; PLAYER names a player
# to run instead, built no further; the generated world goes to BUILD_DIR). A machine that is
# busy already makes the first half busy too: the load average is printed with the figures.
set -euo pipefail
export LC_ALL=C
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${BUILD_DIR:-$root/build-rel}
runs=${RUNS:-5}
siblings=${SIBLINGS:-100000}
spinners=${SPINNERS:-$(nproc)}

# shellcheck source=../measure.sh
source "$root/bench/measure.sh"

install_missing time
player=${PLAYER:-}
if [ -z "$player" ]; then
  BUILD_TYPE=RelWithDebInfo BUILD_DIR="$build" BUILD_TARGETS="halvorn" "$root/scripts/build.sh"
  player=$build/bin/halvorn
fi
if [ ! -x "$player" ]; then
  echo "busy: $player was not built" >&2
  exit 1
fi

scratch=$(mktemp -d)
spinning=()
stop_spinning() {
  local pid
  for pid in "${spinning[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${spinning[@]}"; do wait "$pid" 2>/dev/null || true; done
  spinning=()
}
trap 'stop_spinning; rm -rf "$scratch"' EXIT

world=$(generated_siblings "$siblings")
echo "world: $world ($(stat -c %s "$world") bytes), $spinners spinning processes beside the busy runs"
export HALVORN_CONFIG=$scratch/config
# 100,000 siblings are 500,000 nodes, more than a world may hold by default.
export HALVORN_NODE_LIMIT=${HALVORN_NODE_LIMIT:-1M}

# One untimed run first, so that every run reads the world from the page cache.
"$player" --time 0 "$world" >/dev/null 2>&1 || true

for _ in $(seq "$runs"); do
  measure as-it-stands "$player" --time 0 "$world"
  for _ in $(seq "$spinners"); do
    (while :; do :; done) &
    spinning+=($!)
  done
  measure busy "$player" --time 0 "$world"
  stop_spinning
done

printf '\n%-14s %10s %12s %12s %7s\n' runs "wall (s)" "cpu (s)" "peak (MB)" status
for name in as-it-stands busy; do
  while read -r seconds kbytes status cpu; do
    printf '%-14s %10s %12s %12.1f %7s\n' "$name" "$seconds" "$cpu" "$(calc "$kbytes / 1024")" "$status"
  done <"$scratch/$name"
done
runs_ok as-it-stands busy || exit 1

idle=$(median "$scratch/as-it-stands" 1)
busy=$(median "$scratch/busy" 1)
printf '\nmedian of %d runs each, load average %s\n' "$runs" "$(cut -d' ' -f1-3 /proc/loadavg)"
printf '  as it stands: %8.3f s wall  %8.3f s cpu  %8.1f MB\n' "$idle" "$(median "$scratch/as-it-stands" 4)" \
  "$(calc "$(median "$scratch/as-it-stands" 2) / 1024")"
printf '  busy:         %8.3f s wall  %8.3f s cpu  %8.1f MB\n' "$busy" "$(median "$scratch/busy" 4)" \
  "$(calc "$(median "$scratch/busy" 2) / 1024")"
printf '  busy / as it stands: %.2f\n' "$(calc "$busy / $idle")"
