#!/usr/bin/env bash
# Installs what is missing, builds, and shows a world in the player:
#   scripts/run.sh [--time SECONDS] [--size WxH] [--param NAME=VALUE]... WORLD
# With an X display (HALVORN_DISPLAY=x11, or DISPLAY set) the world opens in a window and
# runs until the window is closed. Without one, the world's snapshot is written into the
# build folder's snapshots/ and its path printed. With no argument it shows a small example
# world kept in the repository.
#
# Options without a world (--help, --version) and runs that name their own --snapshot go to
# the player as given.
#
# The tree: BUILD_DIR when set; else scripts/test.sh's build/ when it was built with this
# build type (BUILD_TYPE, default RelWithDebInfo), else build-run/. A second call with
# nothing changed skips the package check and the configure and only asks ninja.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
type=${BUILD_TYPE:-RelWithDebInfo}

# The build type a tree was configured with; empty when it has none.
tree_type() {
  sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$1/CMakeCache.txt" 2>/dev/null || true
}

if [ -n "${BUILD_DIR:-}" ]; then
  build=$BUILD_DIR
elif [ "$(tree_type "$root/build")" = "$type" ]; then
  build=$root/build
else
  build=$root/build-run
  if [ ! -f "$build/CMakeCache.txt" ]; then
    # One tree serves both only when both want one type: the tests build Debug, whose
    # player is not optimised.
    have=$(tree_type "$root/build")
    echo "run: building the player ($type) in build-run/, since scripts/test.sh's build/ is" \
      "${have:+a $have build}${have:-not built yet (it builds Debug)}; to share one tree, run" \
      "BUILD_TYPE=$type scripts/test.sh, or BUILD_TYPE=Debug scripts/run.sh" >&2
  fi
fi

# The package list is checked again only when it changed since the last check that passed.
checked=$build/.packages-checked
if [ ! -f "$checked" ] || [ "$root/scripts/setup.sh" -nt "$checked" ]; then
  "$root/scripts/setup.sh"
  mkdir -p "$build"
  touch "$checked"
fi

# A tree configured with this type and without sanitizers needs no configure: ninja runs
# cmake again by itself when a CMakeLists.txt changed.
if [ -f "$build/build.ninja" ] && [ "$(tree_type "$build")" = "$type" ] && [ -z "${HALVORN_SANITIZE:-}" ] &&
  grep -q '^HALVORN_SANITIZE:BOOL=OFF' "$build/CMakeCache.txt" && grep -q '^HALVORN_TSAN:BOOL=OFF' "$build/CMakeCache.txt"; then
  cmake --build "$build" -j "${JOBS:-$(nproc)}" --target halvorn
else
  # A warning a newer compiler finds does not keep a user from the player.
  HALVORN_WERROR=${HALVORN_WERROR:-0} BUILD_TYPE=$type BUILD_DIR="$build" BUILD_TARGETS=halvorn "$root/scripts/build.sh"
fi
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
# The arguments as the player reads them: a snapshot is added only to a run of one world that
# names none; anything else (--help, --version, a snapshot of its own, a usage mistake) goes
# to the player untouched.
world=
worlds=0
untouched=0
options=1
expect_value=0
for arg in "$@"; do
  if [ $expect_value -eq 1 ]; then
    expect_value=0
  elif [ $options -eq 1 ] && [ "$arg" = -- ]; then
    options=0
  elif [ $options -eq 1 ] && [ "${#arg}" -gt 1 ] && [ "${arg#-}" != "$arg" ]; then
    case $arg in
      --time | --size | --param) expect_value=1 ;;
      --time=* | --size=* | --param=*) ;;
      *) untouched=1 ;;  # --snapshot, --help, --version, or one the player will refuse
    esac
  else
    world=$arg
    worlds=$((worlds + 1))
  fi
done
if [ $untouched -eq 1 ] || [ $worlds -ne 1 ] || [ $expect_value -eq 1 ]; then
  exec "$player" "$@"
fi
# The snapshot is named after the world's file: its last path segment without a fragment,
# a query or the world suffix.
name=${world##*/}
name=${name%%#*}
name=${name%%\?*}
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
