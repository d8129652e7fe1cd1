#!/usr/bin/env bash
# Installs the Debian packages the build, the tests, the fuzz targets (clang and its libFuzzer
# runtime) and the player need; only what is missing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build ccache pkg-config lld
  clang libclang-rt-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  zlib1g-dev libpng-dev libjpeg62-turbo-dev libgif-dev
  libglu1-mesa-dev
  libx11-dev libxext-dev libxtst-dev xvfb xauth
  libosmesa6-dev
  duktape-dev
  libfreetype-dev libfontconfig-dev fonts-dejavu-core fonts-dejavu-extra
  libcurl4-openssl-dev ca-certificates openssl python3
  libfluidsynth-dev timgm6mb-soundfont libasound2-dev
  libavformat-dev libavcodec-dev libswscale-dev libswresample-dev libavutil-dev ffmpeg
  xdg-utils
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

[ ${#missing[@]} -eq 0 ] && exit 0

echo "setup: installing ${missing[*]}"
# Root runs apt-get itself; anyone else goes through sudo, which drops the environment,
# so the non-interactive front end is passed on the command line.
as_root=(env DEBIAN_FRONTEND=noninteractive)
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null 2>&1; then
    echo "setup: not root and sudo is missing; as root, run: apt-get install ${missing[*]}" >&2
    exit 1
  fi
  as_root=(sudo "${as_root[@]}")
fi
"${as_root[@]}" apt-get update -qq
"${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
