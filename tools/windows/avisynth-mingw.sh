#!/usr/bin/env bash
# Cross-builds the AviSynth+ core with MinGW-w64 for Windows from the release archive
# into a cache folder outside the source tree, and prints the install prefix
# (PREFIX/bin/AviSynth.dll, PREFIX/lib/AviSynth.dll.a, PREFIX/include/avisynth). A prefix
# built from an archive with the same checksum is reused; the cache is the one the Linux
# build uses (tools/avisynth.sh), with one prefix per target beside it.
#
# Usage: tools/windows/avisynth-mingw.sh x64|x86 [--archive FILE] [--cache DIR] [--jobs N]
#   --archive FILE   the avisynthplus-3.7.5 source archive (or $OMBREL_AVISYNTH_ARCHIVE);
#                    default ../shared/third_party/avisynthplus-3.7.5.tar.xz beside the checkout
#   --cache DIR      where prefixes are kept (or $OMBREL_CACHE);
#                    default ${XDG_CACHE_HOME:-$HOME/.cache}/ombrel
#   --jobs N         parallel compile jobs (default 4)
#   --cached-only    print the prefix if it is built already, else exit 3 without building
set -euo pipefail

repo=$(cd "$(dirname "$0")/../.." && pwd)
archive=${OMBREL_AVISYNTH_ARCHIVE:-$repo/../shared/third_party/avisynthplus-3.7.5.tar.xz}
cache=${OMBREL_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/ombrel}
jobs=4
cached_only=0

die() { echo "avisynth-mingw.sh: $*" >&2; exit 1; }
case ${1:-} in
  x64) triple=x86_64-w64-mingw32 ;;
  x86) triple=i686-w64-mingw32 ;;
  *) die "first argument: the target, x64 or x86" ;;
esac
target=$1; shift
while [ $# -gt 0 ]; do
  case $1 in
    --archive) [ $# -ge 2 ] || die "--archive needs a file"; archive=$2; shift 2 ;;
    --cache) [ $# -ge 2 ] || die "--cache needs a folder"; cache=$2; shift 2 ;;
    --jobs) [ $# -ge 2 ] || die "--jobs needs a number"; jobs=$2; shift 2 ;;
    --cached-only) cached_only=1; shift ;;
    *) die "unknown option '$1' (accepted: --archive FILE, --cache DIR, --jobs N, --cached-only)" ;;
  esac
done
[ -f "$archive" ] || die "archive '$archive' does not exist (give --archive FILE)"
command -v "$triple-g++-posix" >/dev/null || die "$triple-g++-posix not found (tools/install-deps.sh installs it)"

sum=$(sha256sum "$archive" | cut -c1-16)
prefix=$cache/avisynthplus-$sum-mingw-$target
mkdir -p "$cache"

# Concurrent runs build a prefix once.
exec 9>"$cache/.avisynthplus-$sum-mingw-$target.lock"
flock 9
if [ -f "$prefix/.complete" ]; then
  echo "$prefix"
  exit 0
fi
[ "$cached_only" -eq 1 ] && exit 3

echo "avisynth-mingw.sh: building AviSynth+ for $triple into $prefix" >&2
work=$(mktemp -d "$cache/.build-$sum-mingw-$target.XXXXXX")
trap 'rm -rf "$work"' EXIT
tar -xf "$archive" -C "$work"
src=$(find "$work" -mindepth 2 -maxdepth 2 -name CMakeLists.txt -printf '%h\n' | head -n1)
[ -n "$src" ] || die "no CMakeLists.txt at the top of '$archive'"

start=$SECONDS
cmake -S "$src" -B "$work/build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DENABLE_PLUGINS=OFF \
      -DCMAKE_TOOLCHAIN_FILE="$repo/cmake/toolchain-$triple.cmake" \
      -DCMAKE_INSTALL_PREFIX="$prefix" >"$work/configure.log" 2>&1 ||
  { tail -n 30 "$work/configure.log" >&2; die "configuring AviSynth+ failed"; }
DESTDIR=$work/stage ninja -C "$work/build" -j "$jobs" install >"$work/build.log" 2>&1 ||
  { tail -n 30 "$work/build.log" >&2; die "building AviSynth+ failed"; }

# The MinGW runtime DLLs the host needs at run time go beside AviSynth.dll, as a user
# of a MinGW build has them.
stage=$work/stage$prefix
for dll in libstdc++-6.dll libgcc_s_seh-1.dll libgcc_s_dw2-1.dll; do
  path=$("$triple-g++-posix" -print-file-name="$dll")
  [ -f "$path" ] && cp "$path" "$stage/bin/"
done
cp "/usr/$triple/lib/libwinpthread-1.dll" "$stage/bin/"

rm -rf "$prefix"
mv "$stage" "$prefix"
echo "$sum $(basename "$archive") $triple" >"$prefix/.complete"
echo "avisynth-mingw.sh: built in $((SECONDS - start)) s" >&2
echo "$prefix"
