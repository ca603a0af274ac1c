#!/usr/bin/env bash
# Redraws docs/architecture.svg from docs/architecture.dot with graphviz. Only the
# documentation needs it; the build and the tests do not.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh graphviz
dot -Tsvg docs/architecture.dot -o docs/architecture.svg
echo "docs/architecture.svg"
