#!/usr/bin/env bash
# fuzz/coverage.sh TARGET FILE...
# Runs a built target once over its seeds and corpus (build-fuzz/corpus/TARGET) and
# prints, for each source FILE (a path or a piece of one), the edges its functions reached:
# what fuzz/README.md's table gives for a layer a target must reach.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
if [[ $# -lt 2 ]]; then
  echo "usage: fuzz/coverage.sh TARGET FILE..." >&2
  exit 2
fi
build=${FUZZ_BUILD_DIR:-$root/build-fuzz}
# shellcheck source=fuzz/targets.sh
source "$root/fuzz/targets.sh"
target=$1
shift
fuzz_target "$target" || { echo "fuzz/coverage.sh: unknown target '$target'" >&2; exit 2; }
# The seeds too: a run in fork mode keeps in the corpus only the inputs it found.
inputs=("$build/coverage-seeds/$target")
fuzz_stage_seeds "${inputs[0]}"
[[ -d $build/corpus/$target ]] && inputs+=("$build/corpus/$target")
report=$(mktemp)
trap 'rm -f "$report"' EXIT
TMPDIR=${TMPDIR:-/tmp} "$build/fuzz/$binary" -runs=0 -print_coverage=1 "${inputs[@]}" >"$report" 2>&1 || true
for file in "$@"; do
  # A file of no function is "0 of 0", and the files after it are still told.
  { grep -aE '^(UN)?COVERED_FUNC: ' "$report" | grep -aF -- "$file" || true; } |
    awk -v file="$file" '{
      split($5, e, "/"); hit += e[1]; all += e[2]; functions++; if ($1 == "COVERED_FUNC:") reached++
    } END { printf "%s: %d of %d edges, %d of %d functions\n", file, hit, all, reached, functions }'
done
