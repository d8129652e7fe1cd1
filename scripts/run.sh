#!/usr/bin/env bash
# Installs what is missing, builds, and opens a world in the player:
#   scripts/run.sh [--time SECONDS] [--param NAME=VALUE]... WORLD
# With no argument it plays a small example world kept in the repository.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
BUILD_TYPE=${BUILD_TYPE:-RelWithDebInfo} BUILD_DIR=${BUILD_DIR:-$root/build-run} "$root/scripts/build.sh"
player=${BUILD_DIR:-$root/build-run}/bin/halvorn
if [ ! -x "$player" ]; then
  echo "run: the player command is not built yet; the libraries and their tests are." >&2
  exit 0
fi
if [ $# -eq 0 ]; then
  set -- --time 2 "$root/tests/worlds/good/animation.wrl"
fi
exec "$player" "$@"
