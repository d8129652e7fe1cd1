#!/usr/bin/env bash
# scripts/test.sh [CTEST ARGUMENTS]   installs what is missing, builds once and runs every test
#                                     (e.g. -L core for one area).
# scripts/test.sh --fuzz [SECONDS]    builds the fuzz targets in their own tree (build-fuzz/,
#                                     only what they link) and runs each over its seeds, then
#                                     fuzzes it SECONDS (default 5): fuzz/check.sh. .ci/run runs
#                                     it after the tests; HALVORN_FUZZ_CHECK=0 skips it.
# scripts/test.sh --help              prints this, and builds nothing.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
case "${1:-}" in
  -h | --help)
    sed -n '2,/^set -euo/{/^set -euo/d;s/^# \{0,1\}//;p}' "$0"
    exit 0
    ;;
esac
"$root/scripts/setup.sh"

if [[ ${1:-} == --fuzz ]]; then
  shift
  skip() {
    echo "scripts/test.sh: fuzz check skipped: $1"
    exit 0
  }
  [[ ${HALVORN_FUZZ_CHECK:-1} != 0 ]] || skip "HALVORN_FUZZ_CHECK=0"
  command -v clang++ >/dev/null || skip "clang++ is not installed (scripts/setup.sh installs clang)"
  # The libFuzzer runtime comes apart from clang on Debian.
  probe=$(mktemp)
  if ! echo 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }' |
      clang++ -x c++ -fsanitize=fuzzer - -o "$probe" 2>/dev/null; then
    rm -f "$probe"
    skip "clang cannot link libFuzzer (scripts/setup.sh installs libclang-rt-dev)"
  fi
  rm -f "$probe"
  FUZZ_BUILD_JOBS=${FUZZ_BUILD_JOBS:-${JOBS:-$(nproc)}} exec "$root/fuzz/check.sh" "$@"
fi

"$root/scripts/build.sh"
build=${BUILD_DIR:-$root/build}
(cd "$build" && ctest --output-on-failure -j "$(nproc)" "$@")
echo "scripts/test.sh: fuzz check not run: it has a tree of its own (scripts/test.sh --fuzz, or .ci/run)"
