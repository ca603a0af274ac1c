#!/usr/bin/env bash
# Builds the plugin and shows it working: loads it through its entry point and
# applies om_invert to a generated frame.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release -j "$(nproc)"
build/release/ombrel_demo
