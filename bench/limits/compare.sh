#!/usr/bin/env bash
# Big and absurd worlds, measured on a RelWithDebInfo build: wall time and peak resident
# memory of `halvorn` on each (median of several runs), the PopupText frame, and the
# resident memory of a player that lets a large world go.
#
#   bench/limits/compare.sh
#   RUNS=9 bench/limits/compare.sh
#
# Goals:
#   - every world ends (loaded or refused) within 30 s and 500 MB;
#   - forty PROTOs that each instance the one before twice: refused within 2 s and 100 MB;
#   - a Text of 300,000 strings loads within 2 x the time of 300,000 MFFloat values;
#   - the frame of a 100,000-character PopupText at 512 points within 50 ms;
#   - after a 20 MB world is let go, resident memory within 120 % of the empty player's.
# Builds into build-rel (BUILD_DIR overrides).
set -euo pipefail
export LC_ALL=C
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${BUILD_DIR:-$root/build-rel}
runs=${RUNS:-5}

# shellcheck source=../measure.sh
source "$root/bench/measure.sh"

install_missing time python3
BUILD_TYPE=RelWithDebInfo BUILD_DIR="$build" BUILD_TARGETS="halvorn kel11_d3d kel11_d3dCaps limits_popup_bench limits_unload" \
  "$root/scripts/build.sh" >/dev/null
player=$build/bin/halvorn

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export HALVORN_DISPLAY=headless HALVORN_CONFIG=$scratch/config

python3 - "$scratch" "$root/tests/worlds/limits" <<'PYTHON'
import shutil, sys
out, small = sys.argv[1], sys.argv[2]
head = "#VRML V2.0 utf8\n"
def write(name, text):
    with open(f"{out}/{name}.wrl", "w") as f:
        f.write(head + text)
write("text_strings", "Shape { geometry Text { string [ " + '"-" ' * 300000 + "] } }\n")
write("float_values", "ScalarInterpolator { key [ " + "0.5 " * 300000 + "] }\n")
write("popup_text", 'EXTERNPROTO PopupText [ exposedField SFVec3f position exposedField MFString string '
      'exposedField SFColor textColor exposedField SFColor backgroundColor exposedField SFColor borderColor '
      'exposedField SFInt32 borderWidth exposedField MFString family exposedField SFString style '
      'exposedField SFString anchor exposedField SFString justify exposedField SFInt32 pointSize '
      'exposedField SFBool transparent exposedField SFString language exposedField SFString positionType ] '
      '"urn:vrml:halvorn.org:tessaline#ZpPopupText"\n'
      'PopupText { string "' + "H" * 100000 + '" pointSize 512 positionType "VIEWPORT" position 0.5 0.5 0 }\n')
write("font_sizes", "".join(
    f"Transform {{ translation {i % 80 - 40} {i // 80 - 40} 0 children Shape {{ geometry Text {{ string \"a\" "
    f"fontStyle FontStyle {{ size {0.5 + i * 0.0001:g} }} }} }} }}\n" for i in range(6000)))
for name in ("doubling_prototypes", "font_style_overflow", "navigation_overflow"):
    shutil.copy(f"{small}/{name}.wrl", f"{out}/{name}.wrl")
PYTHON

failed=0
printf '%-22s %-9s %10s %10s %7s\n' world run "wall (s)" "peak (MB)" status
for name in doubling_prototypes text_strings float_values popup_text font_sizes font_style_overflow navigation_overflow; do
  world=$scratch/$name.wrl
  for kind in console snapshot; do
    args=(--time 0 "$world")
    [ "$kind" = snapshot ] && args=(--size 640x480 --snapshot "$scratch/shot.png" "$world")
    "$player" "${args[@]}" >/dev/null 2>&1 || true
    : >"$scratch/$name-$kind"
    for _ in $(seq "$runs"); do measure "$name-$kind" "$player" "${args[@]}"; done
    seconds=$(median "$scratch/$name-$kind" 1)
    kbytes=$(median "$scratch/$name-$kind" 2)
    status=$(median "$scratch/$name-$kind" 3)
    printf '%-22s %-9s %10s %10.1f %7s\n' "$name" "$kind" "$seconds" "$(calc "$kbytes / 1024")" "$status"
    # Refused (1) is an answer; a crash or a stop is not.
    if awk '$3 > 1 { bad = 1 } END { exit !bad }' "$scratch/$name-$kind"; then
      echo "compare: a run on $name ($kind) did not end by itself; its last lines:" >&2
      tail -n 5 "$scratch/$name-$kind.stderr" >&2
      failed=1
    fi
  done
done
echo
# The two loads compared run in turns, so that a change of load on the machine weighs on both.
: >"$scratch/paired-text"
: >"$scratch/paired-float"
for _ in $(seq $((runs * 2 + 1))); do
  measure paired-text "$player" --time 0 "$scratch/text_strings.wrl"
  measure paired-float "$player" --time 0 "$scratch/float_values.wrl"
done
runs_ok paired-text paired-float || exit 1
text_wall=$(median "$scratch/paired-text" 1)
float_wall=$(median "$scratch/paired-float" 1)
text_cpu=$(median "$scratch/paired-text" 4)
float_cpu=$(median "$scratch/paired-float" 4)
printf 'Text of 300,000 strings / 300,000 MFFloat values (console, %d paired runs): wall %s / %s s = %.2f, processor %s / %s s = %.2f (goal <= 2)\n' \
  $((runs * 2 + 1)) "$text_wall" "$float_wall" "$(calc "$text_wall / $float_wall")" \
  "$text_cpu" "$float_cpu" "$(calc "$text_cpu / $float_cpu")"

echo
"$build/bench/limits_popup_bench" --benchmark_repetitions="$runs" --benchmark_report_aggregates_only=true

echo
"$root/bench/worlds/generate_world.py" --size-mb 20 "$scratch/landscape.wrl" >/dev/null
"$build/bench/limits_unload" "$scratch/landscape.wrl"
echo
echo "load: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
exit $failed
