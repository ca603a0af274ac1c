#!/usr/bin/env bash
# Installs the Debian packages the build and tests need, when they are missing.
# Usage: tools/install-deps.sh [--demo] [extra-package ...]
#   --demo  only what building the plugin and the program needs (tools/demo.sh)
set -euo pipefail

demo=0
if [ "${1:-}" = --demo ]; then
  demo=1
  shift
fi

# python3-numpy: the reference the statistics test compares with (run as /usr/bin/python3).
# x264: a second client of AviSynth+ in the tests inside it (when one is given).
packages=(cmake ninja-build g++ pkg-config libgtest-dev libbenchmark-dev libpng-dev zlib1g-dev ffmpeg
          libavformat-dev libavcodec-dev libswscale-dev libavutil-dev clang libclang-rt-14-dev binutils
          python3-numpy x264 "$@")
if [ "$demo" -eq 1 ]; then
  # ombrel's preview server is part of the program, so its library is needed too.
  packages=(cmake ninja-build g++ pkg-config libpng-dev zlib1g-dev libavformat-dev libavcodec-dev libswscale-dev
            libavutil-dev libcpp-httplib-dev "$@")
else
  # ombrel preview's web server, and its page's test in a real browser (tests/preview/).
  packages+=(libcpp-httplib-dev chromium)
  # node and npm run that test; a node installed otherwise (with its own npm) is kept.
  command -v node >/dev/null && command -v npm >/dev/null || packages+=(nodejs npm)
  # The Windows build and its proof under wine (tools/windows/test.sh).
  packages+=(g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix wine64 python3)
fi
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# 32-bit Windows programs under wine need Debian's i386 architecture and wine32.
dpkg-query -W -f='${Status}' wine32:i386 2>/dev/null | grep -q "install ok installed" && have_wine32=1 || have_wine32=0
[ "$demo" -eq 1 ] && have_wine32=1 # not wanted
[ ${#missing[@]} -eq 0 ] && [ "$have_wine32" -eq 1 ] && exit 0

sudo=()
[ "$(id -u)" -ne 0 ] && sudo=(sudo)
export DEBIAN_FRONTEND=noninteractive
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}" >&2
  "${sudo[@]}" apt-get update -qq
  "${sudo[@]}" apt-get install -y -qq "${missing[@]}" >/dev/null
fi

# Without wine32 the 32-bit runs are skipped, so a failure here is reported, not fatal.
if [ "$have_wine32" -eq 0 ]; then
  echo "installing: wine32:i386" >&2
  { "${sudo[@]}" dpkg --add-architecture i386 && "${sudo[@]}" apt-get update -qq &&
    "${sudo[@]}" apt-get install -y -qq wine32:i386 >/dev/null; } ||
    echo "install-deps.sh: wine32:i386 did not install; 32-bit Windows runs will be skipped" >&2
fi
