#!/usr/bin/env bash
# The long soak: renders all 10,000 frames of tools/soak.om (every filter, chained)
# through the ombrel command and samples its resident memory five times a second,
# with the number of frames written so far. Fails when the command fails or when
# memory keeps growing: the largest sample of the last quarter (frames 7,500 on) more
# than 8 MiB above the baseline, the largest sample of the third quarter. The
# baseline comes well after the first frames: the script is evaluated once per
# thread, the caches learn, and the frame pool and the allocator's arenas grow to the
# most frames ever in flight at once, which with 15 threads takes a few thousand
# frames (resident memory then rises by ever smaller steps, a leak by equal ones).
#
#   tools/soak.sh [build folder, default build/release] [threads, default 2]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
threads=${2:-2}
[ -x "$build/ombrel" ] || { echo "soak: $build/ombrel is not built (cmake --build $build)" >&2; exit 2; }

# A frame of the soak script's clip (1280 x 480, 4:2:0) with its FRAME line.
frame_bytes=$(( 1280 * 480 * 3 / 2 + 6 ))
samples=$(mktemp)
trap 'rm -f "$samples"' EXIT
start=$(date +%s)
"$build/ombrel" render tools/soak.om -o - --threads "$threads" 2>/dev/null >/dev/null &
pid=$!
while kill -0 "$pid" 2>/dev/null; do
  rss=$(awk '/^VmRSS:/ {print $2}' "/proc/$pid/status" 2>/dev/null || true)
  written=$(awk '/^wchar:/ {print $2}' "/proc/$pid/io" 2>/dev/null || true)
  [ -n "$rss" ] && [ -n "$written" ] && echo "$(( written / frame_bytes )) $rss" >>"$samples"
  sleep 0.2
done
status=0
wait "$pid" || status=$?
if [ "$status" -ne 0 ]; then
  echo "soak: ombrel render failed with status $status" >&2
  exit 1
fi
awk -v seconds=$(( $(date +%s) - start )) '
  { f[NR] = $1; r[NR] = $2 }
  END {
    first = 0; base = 0; late = 0; nb = 0; nl = 0
    for (i = 1; i <= NR; ++i) {
      if (f[i] < 1000 && r[i] > first) first = r[i]
      if (f[i] >= 5000 && f[i] < 7500) { if (r[i] > base) base = r[i]; ++nb }
      else if (f[i] >= 7500) { if (r[i] > late) late = r[i]; ++nl }
    }
    # A render too fast to be sampled in that window: the first sample after it.
    if (nb == 0) for (i = 1; i <= NR; ++i) if (f[i] >= 7500) { base = r[i]; break }
    if (nl < 2) { print "soak: the run was too short to sample memory (" NR " samples)"; exit 0 }
    printf "soak: %d s, %d samples, resident memory at most %.1f MiB in the first 1000 frames, %.1f MiB in the third quarter, %.1f MiB in the last\n",
           seconds, NR, first / 1024, base / 1024, late / 1024
    if (late > base + 8192) { print "soak: memory grew"; exit 1 }
  }' "$samples"
