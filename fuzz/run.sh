#!/usr/bin/env bash
# fuzz/run.sh TARGET MINUTES
# Builds the fuzzing tree (build-fuzz/, or FUZZ_BUILD_DIR) and runs one libFuzzer target on
# every core (FUZZ_WORKERS to use fewer) with its seeds and dictionary, in libFuzzer's fork
# mode, which goes on after a finding. Prints executions, coverage and findings at the end.
# TARGET: world, parser, text, png, jpeg, gif, bmp, image, kelutil, wave, midi-reader, midi-converter, movie, authoring,
# http, url, prefs or hive.
#
# FUZZ_RUNS stops the run after that many executions, if it comes before MINUTES.
#
# FUZZ_FAST=1 runs the target built with UBSan alone (build-fuzz-fast/), which runs more
# inputs a second (whole worlds about 1.8 times), then replays every input the run added to
# the corpus through the ASan+UBSan build, so that no memory fault goes unseen.
#
# The corpus grows in build-fuzz/corpus/TARGET across runs. Each input that crashed, hung or
# ran out of memory is copied to fuzz/<folder>/findings/; once its fault is mended, a world
# becomes a regression world under tests/worlds (good/, or bad/ with its "# expect:" line).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
if [[ $# -ne 2 || ! $2 =~ ^[0-9]+$ ]]; then
  echo "usage: fuzz/run.sh TARGET MINUTES   (TARGET: world, parser, text, png, jpeg, gif, bmp, image, kelutil, wave, midi-reader, midi-converter, movie, authoring, http, url, prefs, hive)" >&2
  exit 2
fi
target=$1
minutes=$2
build=${FUZZ_BUILD_DIR:-$root/build-fuzz}
workers=${FUZZ_WORKERS:-$(nproc)}
fast=${FUZZ_FAST:-0}

# shellcheck source=fuzz/targets.sh
source "$root/fuzz/targets.sh"
if ! fuzz_target "$target"; then
  echo "fuzz/run.sh: unknown target '$target'" >&2
  exit 2
fi
fuzz_build "$binary"
checked=$build/fuzz/$binary
if [[ $fast == 1 ]]; then
  fast_build=${FUZZ_FAST_BUILD_DIR:-$root/build-fuzz-fast}
  build=$fast_build sanitizers=undefined fuzz_build "$binary"
  runner=$fast_build/fuzz/$binary
else
  runner=$checked
fi

corpus=$build/corpus/$target
staged=$build/seeds/$target
artifacts=$build/findings/$target/
log=$build/logs/$target-$(date +%Y%m%d-%H%M%S).log
mkdir -p "$corpus" "$artifacts" "$(dirname "$log")"
fuzz_stage_seeds "$staged"
started=$build/logs/.started-$$
touch "$started"

options=(-fork="$workers" -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1
         -timeout=10 -rss_limit_mb=2048 -max_total_time=$((minutes * 60))
         -artifact_prefix="$artifacts" -print_final_stats=1)
[[ -n $dict ]] && options+=(-dict="$dict")
[[ -n ${FUZZ_RUNS:-} ]] && options+=(-runs="$FUZZ_RUNS")
if [[ -n $flags ]]; then read -ra more <<<"$flags"; options+=("${more[@]}"); fi
before=$(find "$artifacts" -type f | sort)
echo "fuzz/run.sh: $runner on $workers workers for $minutes min; log $log"
"$runner" "${options[@]}" "$corpus" "$staged" >"$log" 2>&1 || true

# The fast tree misses memory faults: each input the run kept goes once through the checked
# one, in batches; a batch that fails is run again an input at a time to name the input.
replayed=''
if [[ $fast == 1 ]]; then
  replay_options=(-timeout=30 -rss_limit_mb=2048 -artifact_prefix="$artifacts")
  mapfile -t added < <(find "$corpus" -type f -newer "$started" | sort)
  replay_failed=0
  for ((at = 0; at < ${#added[@]}; at += 200)); do
    batch=("${added[@]:at:200}")
    "$checked" "${replay_options[@]}" "${batch[@]}" >>"$log.replay" 2>&1 && continue
    for input in "${batch[@]}"; do
      "$checked" "${replay_options[@]}" "$input" >>"$log.replay" 2>&1 || replay_failed=$((replay_failed + 1))
    done
  done
  replayed="${#added[@]} new corpus inputs replayed with ASan+UBSan, $replay_failed failed (log $log.replay)"
fi
rm -f "$started"

# The last status line of fork mode: "#RUNS: cov: C ft: F corp: N exec/s E oom/timeout/crash: a/b/c ...".
status=$(grep -aE '^#[0-9]+: cov:' "$log" | tail -n 1 || true)
after=$(find "$artifacts" -type f | sort)
new=$(comm -13 <(echo "$before") <(echo "$after") | sed '/^$/d')
# An input over 10 s that did not time out is no failure (on a loaded machine most are only
# slow there): it is counted and left in the build folder.
slow=$(grep '/slow-unit-' <<<"$new" || true)
new=$(grep -v '/slow-unit-' <<<"$new" || true)
echo "target:     $target ($binary), $workers workers, $minutes min"
if [[ -n $status ]]; then
  echo "executions: $(sed -E 's/^#([0-9]+):.*/\1/' <<<"$status")"
  echo "coverage:   $(sed -E 's/.* cov: ([0-9]+) ft: ([0-9]+) corp: ([0-9]+).*/\1 edges, \2 features, corpus \3 inputs/' <<<"$status")"
  echo "failures:   $(sed -E 's/.*oom\/timeout\/crash: ([0-9\/]+).*/\1/' <<<"$status") (oom/timeout/crash)"
else
  echo "executions: none recorded; see $log"
fi
[[ -z $replayed ]] || echo "replay:     $replayed"
[[ -z $slow ]] || echo "slow:       $(wc -l <<<"$slow") inputs over 10 s, left in $artifacts (replay each alone)"
if [[ -z $new ]]; then
  echo "findings:   none"
else
  mkdir -p "$root/fuzz/$folder/findings"
  echo "findings:   $(wc -l <<<"$new") new, copied to fuzz/$folder/findings/:"
  while IFS= read -r finding; do
    cp "$finding" "$root/fuzz/$folder/findings/"
    echo "  $(basename "$finding")   replay: $checked $finding"
  done <<<"$new"
fi
