#!/usr/bin/env bash
# Builds the plugin and the ombrel host program, then renders every example script
# on the built-in TestPattern: out/examples/<name>.y4m and a PNG of frame 30 each.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh --demo
# Its own folder: without the tests, the build needs no test framework.
cmake -S . -B build/demo -G Ninja -DCMAKE_BUILD_TYPE=Release -DOMBREL_TESTS=OFF >/dev/null
cmake --build build/demo -j "$(nproc)" --target om_ombrel ombrel ombrel_demo
build/demo/ombrel_demo
OMBREL_BUILD=build/demo examples/render.sh out/examples
