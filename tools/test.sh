#!/usr/bin/env bash
# Builds everything and runs the whole test suite: an optimised build (g++), then the same
# suite built with AddressSanitizer and UndefinedBehaviorSanitizer (clang), then a short run
# of every fuzz target from that build. Both suites include the tests inside AviSynth+, which
# tools/avisynth.sh builds from $OMBREL_AVISYNTH_ARCHIVE (default: the archive in
# ../shared/third_party) into a cache folder outside the tree. After the optimised build, the
# Windows DLLs are cross-built and proven under wine (tools/windows/test.sh).
set -euo pipefail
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

stage "AviSynth+ (the real host the plugin is also tested in; built once, then reused)"
archive=${OMBREL_AVISYNTH_ARCHIVE:-../shared/third_party/avisynthplus-3.7.5.tar.xz}
archive_args=()
[ -f "$archive" ] && archive_args=(--archive "$archive")
# The tests need AviSynth+'s behaviour, not its speed: an unoptimised build takes half the time.
export OMBREL_AVISYNTH_BUILD=${OMBREL_AVISYNTH_BUILD:-quick}
avisynth_prefix=$(tools/avisynth.sh "${archive_args[@]}" --jobs "$jobs")

stage "optimised build"
run_suite build/release -DCMAKE_BUILD_TYPE=Release -DOMBREL_BENCH=ON -DOMBREL_AVISYNTH_PREFIX="$avisynth_prefix"
stage "Windows DLLs, and the plugin in AviSynth+ under wine"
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
  -DOMBREL_FUZZ=ON -DOMBREL_FUZZ_TESTS=OFF -DOMBREL_AVISYNTH_PREFIX="$avisynth_prefix"
stage "fuzzing (10 s per target)"
tools/fuzz-smoke.sh --build build/sanitize 10
echo "tests: $passed passed, 0 failed ($SECONDS s)"
