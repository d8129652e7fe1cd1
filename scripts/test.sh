#!/usr/bin/env bash
# Installs what is missing, builds and runs every test. Extra arguments go to ctest (e.g. -L core).
# Where clang is installed, a full run (no ctest arguments) then builds the fuzz targets and
# runs each briefly over its seeds (HALVORN_FUZZ_CHECK=0 skips that).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
"$root/scripts/build.sh"
build=${BUILD_DIR:-$root/build}
(cd "$build" && ctest --output-on-failure -j "$(nproc)" "$@")
if [[ $# -eq 0 && ${HALVORN_FUZZ_CHECK:-1} != 0 ]] && command -v clang++ >/dev/null; then
  FUZZ_BUILD_JOBS=${FUZZ_BUILD_JOBS:-${JOBS:-$(nproc)}} "$root/fuzz/check.sh"
fi
