# Shared by the comparison scripts under bench/: sourced, never run.

# install_missing PACKAGE...: installs the Debian packages that are not installed yet.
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

# measure NAME COMMAND...: appends "seconds kbytes status" to $scratch/NAME, the command's
# stderr going to $scratch/NAME.stderr.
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

calc() { awk "BEGIN { print $1 }"; }

median() {  # median of column $2 of file $1
  cut -d' ' -f"$2" "$1" | sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else printf "%.3f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
