#!/usr/bin/env bash
# Configures and builds into BUILD_DIR (default build/). Extra arguments go to cmake.
# HALVORN_SANITIZE=address builds with ASan+UBSan, HALVORN_SANITIZE=thread with TSan.
# JOBS limits the parallel build jobs (default: every core). BUILD_TARGETS names the targets
# to build (default: all).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
type=${BUILD_TYPE:-Debug}
flags=()
case "${HALVORN_SANITIZE:-}" in
  address) flags+=(-DHALVORN_SANITIZE=ON -DHALVORN_TSAN=OFF) ;;
  thread)  flags+=(-DHALVORN_SANITIZE=OFF -DHALVORN_TSAN=ON) ;;
  "")      flags+=(-DHALVORN_SANITIZE=OFF -DHALVORN_TSAN=OFF) ;;
  *) echo "build: unknown HALVORN_SANITIZE=${HALVORN_SANITIZE}" >&2; exit 2 ;;
esac
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="$type" "${flags[@]}" "$@" >/dev/null
targets=()
for target in ${BUILD_TARGETS:-}; do
  targets+=(--target "$target")
done
cmake --build "$build" -j "${JOBS:-$(nproc)}" "${targets[@]}"
