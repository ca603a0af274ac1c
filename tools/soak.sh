#!/usr/bin/env bash
# The long soak: renders all 10,000 frames of tools/soak.om (every filter, chained)
# through the ombrel command and samples its resident memory every half second.
# Fails when the command fails or when memory keeps growing after the first tenth
# of the run (more than 8 MiB above the largest sample taken in that first tenth).
#
#   tools/soak.sh [build folder, default build/release] [threads, default 2]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
threads=${2:-2}
[ -x "$build/ombrel" ] || { echo "soak: $build/ombrel is not built (cmake --build $build)" >&2; exit 2; }

samples=$(mktemp)
trap 'rm -f "$samples"' EXIT
start=$(date +%s)
"$build/ombrel" bench tools/soak.om --threads "$threads" 2>/dev/null &
pid=$!
while kill -0 "$pid" 2>/dev/null; do
  rss=$(awk '/^VmRSS:/ {print $2}' "/proc/$pid/status" 2>/dev/null || true)
  [ -n "$rss" ] && echo "$(( $(date +%s%N) / 1000000 )) $rss" >>"$samples"
  sleep 0.5
done
status=0
wait "$pid" || status=$?
if [ "$status" -ne 0 ]; then
  echo "soak: ombrel bench failed with status $status" >&2
  exit 1
fi
awk -v seconds=$(( $(date +%s) - start )) '
  { t[NR] = $1; r[NR] = $2 }
  END {
    if (NR < 4) { print "soak: the run was too short to sample memory (" NR " samples)"; exit 0 }
    cut = t[1] + (t[NR] - t[1]) / 10
    early = 0; late = 0
    for (i = 1; i <= NR; ++i) {
      if (t[i] <= cut) { if (r[i] > early) early = r[i] }
      else if (r[i] > late) late = r[i]
    }
    printf "soak: %d s, %d samples, resident memory %.1f MiB in the first tenth, at most %.1f MiB after\n",
           seconds, NR, early / 1024, late / 1024
    if (late > early + 8192) { print "soak: memory grew"; exit 1 }
  }' "$samples"
