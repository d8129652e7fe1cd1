#!/usr/bin/env bash
# Renders a generated 3-minute MIDI file offline, several runs each: midi_render_driver
# (stream converter, the MIDI stream's scheduler and FluidSynth through the MIDI layer) side
# by side with `fluidsynth -ni -F` on the same sound font. Goal: at most 1.3 times its time.
#
#   bench/midi/compare.sh              # 5 runs each
#   RUNS=9 SECONDS_OF_MUSIC=300 bench/midi/compare.sh
#
# Builds RelWithDebInfo into build-rel (BUILD_DIR overrides).
set -euo pipefail
export LC_ALL=C
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${BUILD_DIR:-$root/build-rel}
runs=${RUNS:-5}
music=${SECONDS_OF_MUSIC:-180}
font=${HALVORN_SOUNDFONT:-/usr/share/sounds/sf2/TimGM6mb.sf2}

# shellcheck source=../measure.sh
source "$root/bench/measure.sh"

install_missing time fluidsynth timgm6mb-soundfont libfluidsynth-dev python3
BUILD_TYPE=RelWithDebInfo BUILD_DIR="$build" BUILD_TARGETS="midi_render_driver" "$root/scripts/build.sh"
driver=$build/bench/midi_render_driver
[ -x "$driver" ] || { echo "compare: $driver was not built" >&2; exit 1; }

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
python3 "$root/bench/midi/generate_midi.py" --seconds "$music" "$scratch/music.mid"

export HALVORN_SOUNDFONT=$font
for ((run = 0; run < runs; ++run)); do
  measure ours "$driver" "$scratch/music.mid" "$scratch/ours.raw"
  measure fluidsynth fluidsynth -ni -q -r 44100 -F "$scratch/theirs.wav" "$font" "$scratch/music.mid"
done

runs_ok ours fluidsynth || exit 1
ours=$(median "$scratch/ours" 1)
theirs=$(median "$scratch/fluidsynth" 1)
echo "music:      $music s, $runs runs each (median wall time, peak memory)"
echo "ours:       $ours s, $(median "$scratch/ours" 2) kB"
echo "fluidsynth: $theirs s, $(median "$scratch/fluidsynth" 2) kB"
echo "ratio:      $(calc "$ours / $theirs") (goal at most 1.3)"
