#!/usr/bin/env bash
# Builds the plugin and the ombrel host program, then renders every example script
# on the built-in TestPattern: out/examples/<name>.y4m and a PNG of frame 30 each.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release -j "$(nproc)"
build/release/ombrel_demo
OMBREL_BUILD=build/release examples/render.sh out/examples
