#!/usr/bin/env bash
# Cross-builds om_ombrel.dll with Debian's MinGW-w64 compilers and gathers what ships
# into build/windows/<target>/. Every file carries the C entry points only:
#   x64      64-bit, for every 64-bit AviSynth+ (built with Microsoft's compiler or GCC)
#   x86      32-bit, __stdcall: hosts built with Microsoft's compiler (32-bit AviSynth+,
#            classic AviSynth 2.6 through LoadCPlugin)
#   x86-gcc  32-bit, the plain C convention: 32-bit AviSynth+ built with GCC
# Usage: tools/build-windows.sh [x64|x86|x86-gcc ...]   (default: all three)
set -euo pipefail
cd "$(dirname "$0")/.."

targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(x64 x86 x86-gcc)
jobs=${OMBREL_JOBS:-4}

for t in "${targets[@]}"; do
  extra=()
  case $t in
    x64) triple=x86_64-w64-mingw32 ;;
    x86) triple=i686-w64-mingw32 ;;
    x86-gcc) triple=i686-w64-mingw32 extra=(-DOMBREL_C_PLAIN_CONVENTION=ON) ;;
    *) echo "unknown target '$t' (accepted: x64, x86, x86-gcc)" >&2; exit 2 ;;
  esac
  command -v "$triple-g++-posix" >/dev/null || {
    echo "$triple-g++-posix not found: install g++-mingw-w64-${triple%%-*}-posix (tools/install-deps.sh does)" >&2
    exit 1
  }
  dir=build/windows-$t
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release "${extra[@]}" \
        -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/toolchain-$triple.cmake" >/dev/null
  cmake --build "$dir" -j "$jobs" >/dev/null
  out=build/windows/$t
  rm -rf "$out" && mkdir -p "$out"
  cp "$dir/om_ombrel.dll" "$out/"
  echo "$out: $(cd "$out" && echo *)"
done
