# Shared by the comparison scripts of bench/: sourced, not run.
#   build_programs                 installs Coin and GNU time, builds the player and the yardstick
#                                  (RelWithDebInfo) into $build, sets $player and $yardstick
#   install_missing PACKAGE...     installs the Debian packages not yet installed
#   measure NAME COMMAND...        runs COMMAND once, appends "seconds kbytes status cpu" to
#                                  $scratch/NAME (cpu: user + system seconds)
#   median FILE COLUMN             median of a column of such a file
#   failed_runs FILE               true when a run of such a file ended with a status other than 0
#   runs_ok NAME...                false when NAME has no run or a run of it did not exit 0, saying
#                                  which, with the last lines of that program's stderr: a script
#                                  checks its runs before it works out a figure from them
#   generated_world MB             the generated world of about MB megabytes (made once)
#   generated_siblings COUNT       the generated world of COUNT sibling Transforms (made once)
#   calc EXPRESSION                awk arithmetic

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
    /User time \(seconds\)|System time \(seconds\)/ { cpu += $NF }
    END { printf "%.3f %d %d %.3f\n", end - start, kbytes, status, cpu }
  ' "$scratch/time.txt" >>"$scratch/$name"
}

calc() { awk "BEGIN { print $1 }"; }

failed_runs() { awk '$3 != 0 { failed = 1 } END { exit !failed }' "$1"; }

runs_ok() {
  local name ok=0
  for name in "$@"; do
    if [ ! -s "$scratch/$name" ]; then
      echo "compare: $name measured nothing" >&2
      ok=1
    elif failed_runs "$scratch/$name"; then
      echo "compare: a run of $name did not exit 0; its last lines:" >&2
      tail -n 5 "$scratch/$name.stderr" >&2
      ok=1
    fi
  done
  return $ok
}

median() {
  cut -d' ' -f"$2" "$1" | sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else printf "%.3f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# The generated world of SIZE_MB megabytes in the build folder, made once.
generated_world() {
  local world=$build/worlds/world-${1}mb.wrl
  if [ ! -s "$world" ]; then
    mkdir -p "$(dirname "$world")"
    python3 "$root/bench/worlds/generate_world.py" --size-mb "$1" "$world.tmp" >&2
    mv "$world.tmp" "$world"
  fi
  echo "$world"
}

# The generated world of COUNT sibling Transforms in the build folder, made once.
generated_siblings() {
  local world=$build/worlds/siblings-${1}.wrl
  if [ ! -s "$world" ]; then
    mkdir -p "$(dirname "$world")"
    python3 "$root/bench/worlds/generate_siblings.py" --count "$1" "$world.tmp" >&2
    mv "$world.tmp" "$world"
  fi
  echo "$world"
}

build_programs() {
  install_missing libcoin-dev time
  BUILD_TYPE=RelWithDebInfo BUILD_DIR="$build" BUILD_TARGETS="halvorn worldload_yardstick" "$root/scripts/build.sh"
  player=$build/bin/halvorn
  yardstick=$build/bench/worldload_yardstick
  for program in "$player" "$yardstick"; do
    if [ ! -x "$program" ]; then
      echo "compare: $program was not built" >&2
      exit 1
    fi
  done
}
