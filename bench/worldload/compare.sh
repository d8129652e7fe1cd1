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

install_missing() {
  local missing=()
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "compare: installing ${missing[*]}" >&2
  local sudo_cmd=()
  [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

install_missing libcoin-dev time
BUILD_TYPE=RelWithDebInfo BUILD_DIR="$build" "$root/scripts/build.sh"

player=$build/bin/halvorn
yardstick=$build/bench/worldload_yardstick
for program in "$player" "$yardstick"; do
  if [ ! -x "$program" ]; then
    echo "compare: $program was not built" >&2
    exit 1
  fi
done

world=$build/worlds/world-${size_mb}mb.wrl
if [ ! -s "$world" ]; then
  mkdir -p "$(dirname "$world")"
  python3 "$root/bench/worlds/generate_world.py" --size-mb "$size_mb" "$world.tmp"
  mv "$world.tmp" "$world"
fi
echo "world: $world ($(stat -c %s "$world") bytes)"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# measure NAME COMMAND...: appends "seconds kbytes status" to $scratch/NAME.
measure() {
  local name=$1
  shift
  local status=0
  # GNU time gives the peak memory; the wall time is read around it, to the microsecond.
  local start=$EPOCHREALTIME
  /usr/bin/time -v -o "$scratch/time.txt" "$@" >/dev/null 2>"$scratch/$name.stderr" || status=$?
  local end=$EPOCHREALTIME
  awk -v status="$status" -v start="$start" -v end="$end" '
    /Maximum resident set size/ { kbytes = $NF }
    END { printf "%.3f %d %d\n", end - start, kbytes, status }
  ' "$scratch/time.txt" >>"$scratch/$name"
}

# One untimed run each first, so both read the world from the page cache.
"$player" --time 0 "$world" >/dev/null 2>&1 || true
"$yardstick" "$world" >/dev/null 2>&1 || true

for _ in $(seq "$runs"); do
  measure halvorn "$player" --time 0 "$world"
  measure yardstick "$yardstick" "$world"
done

calc() { awk "BEGIN { print $1 }"; }

median() {  # median of column $2 of file $1
  cut -d' ' -f"$2" "$1" | sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else printf "%.3f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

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
