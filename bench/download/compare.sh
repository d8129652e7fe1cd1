#!/usr/bin/env bash
# Fetches the 20 MB world of bench/worlds/generate_world.py over loopback, side by side
# with `curl -o /dev/null` and with download_driver (platform/urlmon), several runs each:
# wall time and peak resident memory. The driver's baseline memory is its run on a tiny
# file from the same server.
#
#   bench/download/compare.sh                 # 20 MB, 7 runs each
#   RUNS=9 SIZE_MB=50 bench/download/compare.sh
#
# Builds RelWithDebInfo into build-rel (BUILD_DIR overrides). Goals: within 1.5 times
# curl's wall time; peak memory under a quarter of the world's size above the baseline.
set -euo pipefail
export LC_ALL=C
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${BUILD_DIR:-$root/build-rel}
runs=${RUNS:-7}
size_mb=${SIZE_MB:-20}

# shellcheck source=../measure.sh
source "$root/bench/measure.sh"

install_missing time curl python3
BUILD_TYPE=RelWithDebInfo BUILD_DIR="$build" BUILD_TARGETS="download_driver" "$root/scripts/build.sh"
driver=$build/bench/download_driver
[ -x "$driver" ] || { echo "compare: $driver was not built" >&2; exit 1; }

scratch=$(mktemp -d)
server_pid=
cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT
unset http_proxy https_proxy HTTP_PROXY HTTPS_PROXY ALL_PROXY all_proxy no_proxy NO_PROXY

world=$(generated_world "$size_mb")
mkdir -p "$scratch/site"
# The link is read from the site folder: it names the world by its whole path.
ln -s "$(realpath "$world")" "$scratch/site/world.wrl"
printf '#VRML V2.0 utf8\n' >"$scratch/site/tiny.wrl"

# A threaded server on a free loopback port; it prints the port it took.
python3 - "$scratch/site" >"$scratch/port" 2>/dev/null <<'PY' &
import functools, http.server, sys
handler = functools.partial(http.server.SimpleHTTPRequestHandler, directory=sys.argv[1])
handler.log_message = lambda *a: None
server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
print(server.server_address[1], flush=True)
server.serve_forever()
PY
server_pid=$!
for _ in $(seq 100); do [ -s "$scratch/port" ] && break; sleep 0.1; done
port=$(head -n1 "$scratch/port")
[ -n "$port" ] || { echo "compare: the server did not start" >&2; exit 1; }
url=http://127.0.0.1:$port/world.wrl
echo "world: $world ($(stat -L -c %s "$world") bytes) at $url"

# One untimed run each, so the world is in the page cache.
curl -s -o /dev/null "$url"
"$driver" "$url" >/dev/null

for _ in $(seq "$runs"); do
  measure curl curl -s -o /dev/null "$url"
  measure driver "$driver" "$url"
  measure baseline "$driver" "http://127.0.0.1:$port/tiny.wrl"
done

printf '\n%-28s %10s %12s %7s\n' program "wall (s)" "peak (MB)" status
for name in curl driver baseline; do
  while read -r seconds kbytes status _; do
    printf '%-28s %10s %12.1f %7s\n' "$name" "$seconds" "$(calc "$kbytes / 1024")" "$status"
  done <"$scratch/$name"
done

runs_ok curl driver baseline || exit 1
c_time=$(median "$scratch/curl" 1)
d_time=$(median "$scratch/driver" 1)
d_rss=$(median "$scratch/driver" 2)
b_rss=$(median "$scratch/baseline" 2)
w_kb=$(calc "$(stat -L -c %s "$world") / 1024")
printf '\nmedian of %d runs\n' "$runs"
printf '  curl -o /dev/null:  %8.3f s\n' "$c_time"
printf '  download_driver:    %8.3f s  %8.1f MB peak, %8.1f MB baseline\n' "$d_time" \
  "$(calc "$d_rss / 1024")" "$(calc "$b_rss / 1024")"
printf '  time ratio %.2f (goal <= 1.5); memory above baseline %.1f MB, %.3f of the world (goal < 0.25)\n' \
  "$(calc "$d_time / $c_time")" "$(calc "($d_rss - $b_rss) / 1024")" "$(calc "($d_rss - $b_rss) / $w_kb")"

