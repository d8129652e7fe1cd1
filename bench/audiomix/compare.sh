#!/usr/bin/env bash
# Mixes N = 8, 32 and 64 voices of 10 s, 44.1 kHz 16-bit stereo WAVE files (tones from 0.5 to
# 2 times 440 Hz, each with its own volume and pan) offline, side by side: audiomix_driver
# (the DirectSound layer's mixer, the voices playing at 0.5 to 2 times their rate with their
# own volume and pan, into the null output) and `sox -m` of the same files to `-n`. Several
# runs each: wall time and peak resident memory of the whole process, and the driver's own
# mixing time (the processor time of the thread that mixes).
#
#   bench/audiomix/compare.sh              # 5 runs each
#   RUNS=9 VOICES="8 64" bench/audiomix/compare.sh
#
# Builds RelWithDebInfo into build-rel (BUILD_DIR overrides). Goals: 64 voices mixed at least
# 20 times faster than real time, and no slower than sox on the same files.
set -euo pipefail
export LC_ALL=C
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${BUILD_DIR:-$root/build-rel}
runs=${RUNS:-5}
voices=${VOICES:-8 32 64}
seconds=10

# shellcheck source=../measure.sh
source "$root/bench/measure.sh"

install_missing time sox
BUILD_TYPE=RelWithDebInfo BUILD_DIR="$build" BUILD_TARGETS="audiomix_driver" "$root/scripts/build.sh"
driver=$build/bench/audiomix_driver
[ -x "$driver" ] || { echo "compare: $driver was not built" >&2; exit 1; }

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
sounds=$build/audiomix
mkdir -p "$sounds"
max=0
for n in $voices; do [ "$n" -gt "$max" ] && max=$n; done
for i in $(seq 0 $((max - 1))); do
  file=$sounds/voice-$i.wav
  [ -s "$file" ] && continue
  place=$(calc "$i / ($max - 1)")
  sox -n -r 44100 -b 16 -c 2 "$file" synth $seconds sine "$(calc "220 * exp($place * log(4))")" \
    sine "$(calc "220 * exp($place * log(4))")" vol "$(calc "0.2 + 0.6 * (1 - $place)")" \
    remix 1v"$(calc "1 - 0.8 * $place")" 2v"$(calc "0.2 + 0.8 * $place")"
done

printf '\n%-10s %-8s %10s %12s %12s %7s\n' voices program "wall (s)" "peak (MB)" "mixing cpu (s)" status
for n in $voices; do
  files=()
  for i in $(seq 0 $((n - 1))); do files+=("$sounds/voice-$i.wav"); done
  # One untimed run each, so the files are in the page cache.
  sox -m "${files[@]}" -n
  "$driver" $seconds "${files[@]}" >/dev/null
  for _ in $(seq "$runs"); do
    measure "sox-$n" sox -m "${files[@]}" -n
    measure "driver-$n" "$driver" $seconds "${files[@]}"
    # The driver's own mixing time, without start-up and reading the files.
    "$driver" $seconds "${files[@]}" | awk '{ print $9 }' >>"$scratch/mix-$n"
  done
  paste -d' ' "$scratch/driver-$n" "$scratch/mix-$n" | while read -r wall kbytes status _ mix; do
    printf '%-10s %-8s %10s %12.1f %12s %7s\n' "$n" driver "$wall" "$(calc "$kbytes / 1024")" "$mix" "$status"
  done
  while read -r wall kbytes status _; do
    printf '%-10s %-8s %10s %12.1f %12s %7s\n' "$n" sox "$wall" "$(calc "$kbytes / 1024")" - "$status"
  done <"$scratch/sox-$n"
done

failed=0
for n in $voices; do
  runs_ok "driver-$n" "sox-$n" || failed=1
  # The driver's own figure: one line a run.
  [ "$(wc -l <"$scratch/mix-$n")" -eq "$runs" ] || { echo "compare: audiomix_driver did not report its mixing time" >&2; failed=1; }
done
[ $failed -eq 0 ] || exit 1
printf '\nmedian of %d runs, %d s of output each\n' "$runs" $seconds
printf '%-8s %12s %12s %14s %14s %12s\n' voices "driver (s)" "sox (s)" "driver/sox" "mixing cpu (s)" "x real time"
for n in $voices; do
  d=$(median "$scratch/driver-$n" 1)
  s=$(median "$scratch/sox-$n" 1)
  m=$(median "$scratch/mix-$n" 1)
  printf '%-8s %12.3f %12.3f %14.2f %14.3f %12.1f\n' "$n" "$d" "$s" "$(calc "$d / $s")" "$m" "$(calc "$seconds / $m")"
done
echo "goals: 64 voices mixed at least 20 x real time, driver/sox (wall) at most 1"
