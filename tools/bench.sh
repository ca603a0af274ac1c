#!/usr/bin/env bash
# Builds and runs the benchmark suite with its peer comparisons, then the
# whole-process scripts. Usage: tools/bench.sh [ombrel_bench flags...]
# The summary table goes to out/bench/summary.md.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh libopencv-dev time
cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DOMBREL_BENCH=ON >/dev/null
cmake --build build/bench -j "$(nproc)"
mkdir -p out/bench
build/bench/bench/ombrel_bench --benchmark_repetitions=3 --summary_out=out/bench/summary.md "$@"
bench/compare_ffmpeg.sh --ombrel build/bench/ombrel
bench/scaling.sh --ombrel build/bench/ombrel
bench/memory.sh --ombrel build/bench/ombrel
