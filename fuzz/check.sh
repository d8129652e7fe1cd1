#!/usr/bin/env bash
# fuzz/check.sh [SECONDS]
# Keeps the fuzz tree from rotting: builds every libFuzzer target (build-fuzz/, or
# FUZZ_BUILD_DIR), runs each once over all its seeds and then fuzzes it for SECONDS
# (default 5) in one process. Fails on the first target that does not build, or that
# crashes, leaks, hangs or runs out of memory, or leaves a file in its temporary folder
# (TMPDIR); the input is left in the check's folder.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-5}
if [[ ! $seconds =~ ^[0-9]+$ ]]; then
  echo "usage: fuzz/check.sh [SECONDS]" >&2
  exit 2
fi
build=${FUZZ_BUILD_DIR:-$root/build-fuzz}

# shellcheck source=fuzz/targets.sh
source "$root/fuzz/targets.sh"
binaries=()
for target in "${fuzz_targets[@]}"; do
  fuzz_target "$target"
  binaries+=("$binary")
done
fuzz_build "${binaries[@]}"

failed=0
for target in "${fuzz_targets[@]}"; do
  fuzz_target "$target"
  work=$build/check/$target
  rm -rf "$work"
  mkdir -p "$work/corpus" "$work/findings"
  fuzz_stage_seeds "$work/seeds"
  options=(-max_total_time="$seconds" -timeout=30 -rss_limit_mb=2048 -artifact_prefix="$work/findings/")
  [[ -n $dict ]] && options+=(-dict="$dict")
  if [[ -n $flags ]]; then read -ra more <<<"$flags"; options+=("${more[@]}"); fi
  # A temporary folder of the target's own: what it leaves there is a fault too.
  mkdir -p "$work/tmp"
  clean=0
  if TMPDIR=$work/tmp "$build/fuzz/$binary" "${options[@]}" "$work/corpus" "$work/seeds" >"$work/log" 2>&1; then
    clean=1
    runs=$(grep -oE '^#[0-9]+' "$work/log" | tail -n 1 | tr -d '#' || true)
    echo "fuzz/check.sh: $target clean, ${runs:-0} runs"
  else
    failed=1
    echo "fuzz/check.sh: $target FAILED; log $work/log, inputs in $work/findings/" >&2
    grep -E 'ERROR:|runtime error:|SUMMARY:' "$work/log" | head -n 5 >&2 || true
  fi
  # A run that failed ends without its clean-up: only a clean one is held to it.
  left=$(find "$work/tmp" -mindepth 1 -maxdepth 1 | head -n 3)
  if [[ -n $left && $clean == 1 ]]; then
    failed=1
    echo "fuzz/check.sh: $target left files in its temporary folder: $(tr '\n' ' ' <<<"$left")" >&2
  fi
  rm -rf "$work/tmp"
done
exit $failed
