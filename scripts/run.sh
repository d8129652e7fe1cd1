#!/usr/bin/env bash
# Installs what is missing, builds, and shows a world in the player:
#   scripts/run.sh [--time SECONDS] [--size WxH] [--param NAME=VALUE]... WORLD
# With an X display (HALVORN_DISPLAY=x11, or DISPLAY set) the world opens in a window and
# runs until the window is closed. Without one, the world's snapshot is written into the
# build folder's snapshots/ and its path printed. With no argument it shows a small example
# world kept in the repository.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build-run}
"$root/scripts/setup.sh"
BUILD_TYPE=${BUILD_TYPE:-RelWithDebInfo} BUILD_DIR="$build" BUILD_TARGETS=halvorn "$root/scripts/build.sh"
player=$build/bin/halvorn
if [ ! -x "$player" ]; then
  echo "run: the player command was not built" >&2
  exit 1
fi

if [ "${HALVORN_DISPLAY:-}" = x11 ] || { [ -z "${HALVORN_DISPLAY:-}" ] && [ -n "${DISPLAY:-}" ]; }; then
  [ $# -eq 0 ] && set -- "$root/tests/worlds/good/animation.wrl"
  exec "$player" "$@"
fi

[ $# -eq 0 ] && set -- --time 2 "$root/tests/worlds/good/animation.wrl"
for arg in "$@"; do
  if [ "$arg" = --snapshot ] || [ "${arg#--snapshot=}" != "$arg" ]; then
    exec "$player" "$@"
  fi
done
world=${!#}
name=$(basename "$world")
for suffix in .wrl.gz .wrz .wrl; do
  name=${name%"$suffix"}
done
mkdir -p "$build/snapshots"
snapshot=$build/snapshots/${name:-world}.png
status=0
"$player" --snapshot "$snapshot" "$@" || status=$?
if [ "$status" -eq 0 ]; then
  echo "$snapshot"
fi
exit "$status"
