#!/usr/bin/env bash
# Configures and builds into BUILD_DIR (default build/). Extra arguments go to cmake.
# HALVORN_SANITIZE=address builds with ASan+UBSan, HALVORN_SANITIZE=thread with TSan.
# JOBS limits the parallel build jobs (default: every core). BUILD_TARGETS names the targets
# to build (default: all). A compiler warning fails the build (HALVORN_WERROR=0 lets it
# pass); sanitizer trees let warnings pass unless HALVORN_WERROR=1.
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
werror=${HALVORN_WERROR:-}
if [ -z "$werror" ]; then
  [ -z "${HALVORN_SANITIZE:-}" ] && werror=1 || werror=0
fi
case "$werror" in
  0) flags+=(-DHALVORN_WERROR=OFF) ;;
  1) flags+=(-DHALVORN_WERROR=ON) ;;
  *) echo "build: HALVORN_WERROR=${werror} is neither 0 nor 1" >&2; exit 2 ;;
esac
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="$type" "${flags[@]}" "$@" >/dev/null
targets=()
for target in ${BUILD_TARGETS:-}; do
  targets+=(--target "$target")
done
cmake --build "$build" -j "${JOBS:-$(nproc)}" "${targets[@]}"
