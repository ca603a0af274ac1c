#!/usr/bin/env bash
# The preview page in a real browser: Debian's chromium driven by puppeteer-core.
# Usage: tests/preview/run.sh BUILD_DIR. Exit status 77 (ctest's skip) only when node or
# chromium is not installed (tools/install-deps.sh installs both).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "$1" && pwd)
chromium=${OMBREL_CHROMIUM:-/usr/bin/chromium}
if ! command -v node >/dev/null || ! command -v npm >/dev/null || [ ! -x "$chromium" ]; then
  echo "SKIP: the browser test needs node, npm and $chromium (tools/install-deps.sh installs them)"
  exit 77
fi
# The package-lock pins puppeteer-core; it brings no browser of its own.
if [ ! -f "$here/node_modules/.package-lock.json" ] || [ "$here/package-lock.json" -nt "$here/node_modules/.package-lock.json" ]; then
  (cd "$here" && PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error >&2)
fi
exec node "$here/preview_test.js" "$build/ombrel" "$chromium"
