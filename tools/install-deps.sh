#!/usr/bin/env bash
# Installs the Debian packages the build and tests need, when they are missing.
# Usage: tools/install-deps.sh [extra-package ...]
set -euo pipefail

# python3-numpy: the reference the statistics test compares with (run as /usr/bin/python3).
# x264: a second client of AviSynth+ in its tests; xz-utils: unpacks AviSynth+'s source.
packages=(cmake ninja-build g++ pkg-config libgtest-dev libbenchmark-dev libpng-dev zlib1g-dev ffmpeg
          libavformat-dev libavcodec-dev libswscale-dev libavutil-dev clang libclang-rt-14-dev binutils
          python3-numpy x264 xz-utils "$@")
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "installing: ${missing[*]}" >&2
sudo=()
[ "$(id -u)" -ne 0 ] && sudo=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq "${missing[@]}" >/dev/null
