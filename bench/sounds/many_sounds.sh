#!/usr/bin/env bash
# Many Sounds, each with a clip of its own, playing at once: the wall time and the peak memory
# of a snapshot run that records them into a WAVE file, and the most threads the player had.
#   bench/sounds/many_sounds.sh [COUNT] [SECONDS]     (default 1000 Sounds, 1 s of world time)
# Uses the player in $BUILD_DIR (default ./build; figures are taken with a RelWithDebInfo build,
# BUILD_TYPE=RelWithDebInfo BUILD_DIR=$PWD/build-rel scripts/build.sh). Clips are 1 s of 22050 Hz mono noise, made
# with python3; all are looping and due at once. Exits with the run's status.
set -euo pipefail
count=${1:-1000}
seconds=${2:-1}
root=$(cd "$(dirname "$0")/../.." && pwd)
player=${BUILD_DIR:-$root/build}/bin/halvorn
scratch=$(mktemp -d)
trap '[ -n "${KEEP:-}" ] || rm -rf "$scratch"' EXIT

python3 - "$scratch" "$count" <<'PY'
import random, struct, sys, wave
folder, count = sys.argv[1], int(sys.argv[2])
with open(f"{folder}/sounds.wrl", "w") as world:
    world.write("#VRML V2.0 utf8\n")
    for i in range(count):
        rng = random.Random(i)
        with wave.open(f"{folder}/clip{i}.wav", "wb") as clip:
            clip.setnchannels(1)
            clip.setsampwidth(2)
            clip.setframerate(22050)
            clip.writeframes(b"".join(struct.pack("<h", rng.randint(-3000, 3000)) for _ in range(22050)))
        world.write(f'Transform {{ translation {i % 40} 0 {-(i // 40)} children Sound {{ '
                    f'source AudioClip {{ url "clip{i}.wav" loop TRUE }} }} }}\n')
PY

# The most threads the run had, looked at every 50 ms while it runs.
HALVORN_AUDIO="wav:$scratch/out.wav" HALVORN_MIDI=null \
  /usr/bin/time -v -o "$scratch/time.txt" "$player" --time "$seconds" --snapshot "$scratch/shot.png" \
  "$scratch/sounds.wrl" >/dev/null 2>"$scratch/log.txt" &
runner=$!
most=0
while kill -0 "$runner" 2>/dev/null; do
  pid=$(pgrep -P "$runner" -n || true)
  if [ -n "$pid" ] && [ -r "/proc/$pid/status" ]; then
    now=$(awk '/^Threads:/ { print $2 }' "/proc/$pid/status" 2>/dev/null || echo 0)
    [ "${now:-0}" -gt "$most" ] && most=$now
  fi
  sleep 0.05
done
status=0
wait "$runner" || status=$?
awk -v count="$count" -v most="$most" -v status="$status" '
  /Elapsed \(wall clock\)/ { wall = $NF }
  /Maximum resident set size/ { kbytes = $NF }
  END { printf "%d Sounds: wall %s, peak %.0f MB, at most %d threads, exit %d\n", count, wall, kbytes / 1024, most, status }
' "$scratch/time.txt"
grep -E "errors: |warning: " "$scratch/log.txt" | sort | uniq -c | sort -rn | head -5 || true
# The run's own status: a snapshot that failed measured nothing worth keeping.
exit "$status"
