#!/usr/bin/env bash
# Builds everything and runs the whole test suite: an optimised build (g++), then the same
# suite built with AddressSanitizer and UndefinedBehaviorSanitizer (clang), then a short run
# of every fuzz target from that build. After the optimised build, the Windows DLLs are
# cross-built and proven under wine (tools/windows/test.sh).
# The suites inside real hosts run for the hosts the user installed and names (none is
# built here; docs/avisynthplus.md, docs/windows.md):
#   OMBREL_AVISYNTH_PREFIX    AviSynth+ installed on Linux (both builds' ctest suites)
#   OMBREL_WINE_AVISYNTH_X64  AviSynth+ cross-built with MinGW-w64, 64-bit, under wine
#   OMBREL_WINE_AVISYNTH_X86  the same, 32-bit
#   OMBREL_AVISYNTH_SOURCE    an AviSynth+ source tree: the Windows layout check also
#                             compares host/ with its header
# A host not given is skipped; the last lines say which host suites ran and which not.
set -euo pipefail
# Host paths are the caller's: made absolute before leaving the caller's folder.
for var in OMBREL_AVISYNTH_PREFIX OMBREL_AVISYNTH_SOURCE OMBREL_WINE_AVISYNTH_X64 OMBREL_WINE_AVISYNTH_X86; do
  [ -z "${!var:-}" ] || export "$var=$(realpath -m -- "${!var}")"
done
cd "$(dirname "$0")/.."
tools/install-deps.sh

echo "== include graph" >&2
tools/include-graph.sh

jobs=$(nproc)
passed=0
stage() { echo "== $1 (at $SECONDS s)" >&2; }
run_suite() {
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
  ctest --test-dir "$dir" --output-on-failure -j "$jobs" | tee "$dir/ctest.log"
  passed=$((passed + $(sed -n 's/.*tests passed, 0 tests failed out of \([0-9]*\).*/\1/p' "$dir/ctest.log")))
}

# Given every time, so that a host named in an earlier run does not stay in a build's cache.
avisynth_prefix=${OMBREL_AVISYNTH_PREFIX:-}
if [ -n "$avisynth_prefix" ]; then
  [ -f "$avisynth_prefix/include/avisynth/avisynth.h" ] ||
    { echo "test.sh: OMBREL_AVISYNTH_PREFIX=$avisynth_prefix holds no include/avisynth/avisynth.h (give an AviSynth+ install prefix)" >&2; exit 2; }
fi
host_args=(-DOMBREL_AVISYNTH_PREFIX="$avisynth_prefix" -DOMBREL_AVISYNTH_SOURCE="${OMBREL_AVISYNTH_SOURCE:-}")

stage "optimised build"
run_suite build/release -DCMAKE_BUILD_TYPE=Release -DOMBREL_BENCH=ON "${host_args[@]}"
stage "Windows DLLs, and the plugin in the hosts given under wine"
tools/windows/test.sh --ombrel build/release/ombrel --jobs "$jobs" --quick | tee build/windows.log
windows_passed=$(sed -n 's/^windows: \([0-9]*\) passed.*/\1/p' build/windows.log)
passed=$((passed + ${windows_passed:-0}))
stage "sanitizer build (clang, with the fuzz targets)"
# One clang build serves the sanitizer suite and the fuzz targets: clang compiles the
# instrumented code about three times faster than g++, and the libraries are built once.
# (The optimised build above is g++'s, so both compilers see the code.)
# A folder left by an earlier g++ configuration cannot switch compilers.
if [ -f build/sanitize/CMakeCache.txt ] && ! grep -q '^CMAKE_CXX_COMPILER:[A-Z]*=.*clang' build/sanitize/CMakeCache.txt; then
  rm -rf build/sanitize
fi
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  CC=clang CXX=clang++ run_suite build/sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOMBREL_SANITIZE=ON \
  -DOMBREL_FUZZ=ON -DOMBREL_FUZZ_TESTS=OFF "${host_args[@]}"
stage "fuzzing (10 s per target)"
tools/fuzz-smoke.sh --build build/sanitize 10

# Which host suites ran, one line each.
if [ -n "$avisynth_prefix" ]; then
  realhost_runs() { grep -c 'Test *#[0-9]*: realhost_.* Passed' "$1/ctest.log" || true; }
  echo "host suite: Linux AviSynth+: ran ($avisynth_prefix), $(realhost_runs build/release) tests passed in the optimised build, $(realhost_runs build/sanitize) in the sanitizer build"
else
  echo "host suite: Linux AviSynth+: skipped (not given: set OMBREL_AVISYNTH_PREFIX to an AviSynth+ install prefix)"
fi
grep '^host suite: ' build/windows.log || echo "host suite: wine: skipped (tools/windows/test.sh named no host)"
if [ -n "${OMBREL_AVISYNTH_SOURCE:-}" ]; then
  echo "host header: Windows layouts also compared with the header of $OMBREL_AVISYNTH_SOURCE"
else
  echo "host header: Windows layouts checked against the fact table only (not given: set OMBREL_AVISYNTH_SOURCE to an AviSynth+ source tree)"
fi
echo "tests: $passed passed, 0 failed ($SECONDS s)"
