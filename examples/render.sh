#!/usr/bin/env bash
# Builds ombrel and renders every example script: <out>/<name>.y4m (the whole clip)
# and <out>/<name>.png (frame 30). Usage: examples/render.sh [out-folder]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${OMBREL_BUILD:-build/release}
out=${1:-out/examples}
tools/install-deps.sh
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target ombrel
mkdir -p "$out"
for script in examples/*.om; do
  name=$(basename "$script" .om)
  "$build/ombrel" render "$script" -o "$out/$name.y4m"
  "$build/ombrel" render "$script" -o "$out/$name.png" --frame 30
  echo "$out/$name.y4m $out/$name.png"
done
