#!/usr/bin/env bash
# Cross-builds om_ombrel.dll for 64-bit and 32-bit Windows with Debian's MinGW-w64
# compilers and gathers what ships into build/windows/{x64,x86}/.
# Usage: tools/build-windows.sh [x64|x86 ...]   (default: both)
set -euo pipefail
cd "$(dirname "$0")/.."

targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(x64 x86)
jobs=${OMBREL_JOBS:-4}

for t in "${targets[@]}"; do
  case $t in
    x64) triple=x86_64-w64-mingw32 ;;
    x86) triple=i686-w64-mingw32 ;;
    *) echo "unknown target '$t' (accepted: x64, x86)" >&2; exit 2 ;;
  esac
  command -v "$triple-g++-posix" >/dev/null || {
    echo "$triple-g++-posix not found: install g++-mingw-w64-${triple%%-*}-posix (tools/install-deps.sh does)" >&2
    exit 1
  }
  dir=build/windows-$t
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/toolchain-$triple.cmake" >/dev/null
  cmake --build "$dir" -j "$jobs" >/dev/null
  out=build/windows/$t
  rm -rf "$out" && mkdir -p "$out"
  cp "$dir/om_ombrel.dll" "$out/"
  if [ "$t" = x86 ]; then
    # The 32-bit DLL shares the host's DWARF unwinder, which lives in these two.
    cp "$("$triple-g++-posix" -print-file-name=libgcc_s_dw2-1.dll)" "$out/"
    cp "/usr/$triple/lib/libwinpthread-1.dll" "$out/"
  fi
  echo "$out: $(cd "$out" && echo *)"
done
