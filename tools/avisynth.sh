#!/usr/bin/env bash
# Builds the AviSynth+ core (the frame server the plugin is proven in) from a release
# archive into a cache folder outside the source tree, and prints that install prefix on
# standard output. A prefix built from an archive with the same checksum is reused.
#
# Usage: tools/avisynth.sh [--archive FILE] [--cache DIR] [--jobs N] [--toolchain FILE --suffix NAME]
#   --archive FILE   the avisynthplus-3.7.5 source archive (or $OMBREL_AVISYNTH_ARCHIVE);
#                    default ../shared/third_party/avisynthplus-3.7.5.tar.xz beside the
#                    checkout, else the v3.7.5 release is downloaded (needs network)
#   --cache DIR      where prefixes are kept (or $OMBREL_CACHE);
#                    default ${XDG_CACHE_HOME:-$HOME/.cache}/ombrel
#   --jobs N         parallel compile jobs (default 4)
#   --toolchain FILE a CMake toolchain file, for a build for another system
#   --suffix NAME    added to the prefix's name (avisynthplus-<checksum>-NAME), so that
#                    builds for other systems from the same archive stay apart
# With OMBREL_AVISYNTH_BUILD=quick the core is compiled without optimisation (in half
# the time; its speed does not matter to the tests) into a prefix of its own ending in
# -O0. The test command sets it; benchmarks use the optimised build.
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
archive=${OMBREL_AVISYNTH_ARCHIVE:-}
cache=${OMBREL_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/ombrel}
jobs=4 toolchain='' suffix=''
release_url=https://github.com/AviSynth/AviSynthPlus/archive/refs/tags/v3.7.5.tar.gz

die() { echo "avisynth.sh: $*" >&2; exit 1; }
while [ $# -gt 0 ]; do
  case $1 in
    --archive) [ $# -ge 2 ] || die "--archive needs a file"; archive=$2; shift 2 ;;
    --cache) [ $# -ge 2 ] || die "--cache needs a folder"; cache=$2; shift 2 ;;
    --jobs) [ $# -ge 2 ] || die "--jobs needs a number"; jobs=$2; shift 2 ;;
    --toolchain) [ $# -ge 2 ] || die "--toolchain needs a file"; toolchain=$(realpath "$2"); shift 2 ;;
    --suffix) [ $# -ge 2 ] || die "--suffix needs a name"; suffix=-$2; shift 2 ;;
    -h|--help) awk 'NR > 1 && !/^#/ { exit } NR > 1 { sub(/^# ?/, ""); print }' "$0"; exit 0 ;;
    *) die "unknown option '$1' (accepted: --archive FILE, --cache DIR, --jobs N, --toolchain FILE, --suffix NAME)" ;;
  esac
done

mkdir -p "$cache"
if [ -z "$archive" ] && [ -f "$repo/../shared/third_party/avisynthplus-3.7.5.tar.xz" ]; then
  archive=$repo/../shared/third_party/avisynthplus-3.7.5.tar.xz
fi
if [ -z "$archive" ]; then
  archive=$cache/avisynthplus-3.7.5-release.tar.gz
  if [ ! -f "$archive" ]; then
    echo "avisynth.sh: no archive given; downloading the v3.7.5 release" >&2
    command -v curl >/dev/null || die "no archive given and curl is missing (give --archive FILE)"
    curl -fL --retry 2 -o "$archive.part" "$release_url" ||
      { rm -f "$archive.part"; die "download failed (give --archive FILE)"; }
    mv "$archive.part" "$archive"
  fi
fi
[ -f "$archive" ] || die "archive '$archive' does not exist"
[ -z "$toolchain" ] || [ -f "$toolchain" ] || die "toolchain file '$toolchain' does not exist"
[ -z "$toolchain" ] || [ -n "$suffix" ] || die "--toolchain needs a --suffix, so that its prefix stays apart"

opt_flags=()
if [ "${OMBREL_AVISYNTH_BUILD:-}" = quick ]; then
  suffix=$suffix-O0
  opt_flags=(-DCMAKE_C_FLAGS_RELEASE="-O0 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELEASE="-O0 -DNDEBUG")
fi
sum=$(sha256sum "$archive" | cut -c1-16)$suffix
prefix=$cache/avisynthplus-$sum

# Two test runs at once (or two engineers sharing a cache) build the prefix only once.
exec 9>"$cache/.avisynthplus-$sum.lock"
flock 9
if [ -f "$prefix/.complete" ]; then
  echo "$prefix"
  exit 0
fi

echo "avisynth.sh: building AviSynth+ from $(basename "$archive") into $prefix" >&2
work=$(mktemp -d "$cache/.build-$sum.XXXXXX")
trap 'rm -rf "$work"' EXIT
tar -xf "$archive" -C "$work"
src=$(find "$work" -mindepth 2 -maxdepth 2 -name CMakeLists.txt -printf '%h\n' | head -n1)
[ -n "$src" ] || die "no CMakeLists.txt at the top of '$archive'"

start=$SECONDS
toolchain_args=()
[ -z "$toolchain" ] || toolchain_args=(-DCMAKE_TOOLCHAIN_FILE="$toolchain")
cmake -S "$src" -B "$work/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DENABLE_PLUGINS=OFF -DCMAKE_INSTALL_PREFIX="$prefix" "${toolchain_args[@]}" "${opt_flags[@]}" \
      >"$work/configure.log" 2>&1 ||
  { tail -n 30 "$work/configure.log" >&2; die "configuring AviSynth+ failed"; }
DESTDIR=$work/stage ninja -C "$work/build" -j "$jobs" install >"$work/build.log" 2>&1 ||
  { tail -n 30 "$work/build.log" >&2; die "building AviSynth+ failed"; }

# The prefix appears whole or not at all: a build that was cut off leaves nothing to reuse.
rm -rf "$prefix"
mv "$work/stage$prefix" "$prefix"
echo "$sum $(basename "$archive")" >"$prefix/.complete"
echo "avisynth.sh: built in $((SECONDS - start)) s" >&2
echo "$prefix"
