#!/usr/bin/env bash
# Peak memory stays flat with the number of frames: the peak resident size of a
# 1920x1080 render to standard output (discarded) for 100 and 1000 frames, through a
# chain of filters from every family, on one thread and on the default number of
# threads (the cores). Prints a table; exits 1 when a longer render needs clearly more
# (over 10% and over 8 MB more).
#
# Usage: bench/memory.sh [--threads N] [--ombrel PATH]
#   --threads N   measure this thread count only

set -euo pipefail

threads=""
ombrel="${OMBREL:-}"
while [[ $# -gt 0 ]]; do
    case "$1" in
    --threads) threads="$2"; shift 2 ;;
    --ombrel) ombrel="$2"; shift 2 ;;
    -h|--help) sed -n '2,9p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "memory.sh: unknown argument '$1' (see --help)" >&2; exit 2 ;;
    esac
done

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/ombrel_common.sh"
ombrel="$(find_ombrel "$ombrel")" || exit 1
[[ -x /usr/bin/time ]] || { echo "memory.sh: /usr/bin/time is missing (apt-get install time)" >&2; exit 1; }

work="$(mktemp -d "${TMPDIR:-/tmp}/ombrel-memory.XXXXXX")"
trap 'rm -rf "$work"' EXIT

peak_kb() {
    local frames="$1" threads="$2" script="$work/render$1.om"
    cat >"$script" <<SCRIPT
TestPattern(width=1920, height=1080, length=$frames)
m = om_motion(U=3, V=3)
e = om_edge(mode="sobel", U=3, V=3).om_expand(U=3, V=3)
h = om_hysteresis(e.om_binarize(threshold=200, U=3, V=3), e.om_binarize(threshold=60, U=3, V=3), U=3, V=3)
om_merge(om_lut(expr="x 2 /", U=3, V=3), om_convolution(U=3, V=3), om_logic(h, m, mode="max", U=3, V=3), U=3, V=3)
SCRIPT
    if ! /usr/bin/time -v -o "$work/time.txt" "$ombrel" render "$script" -o - --threads "$threads" >/dev/null \
        2>"$work/err.txt"; then
        echo "memory.sh: the $frames-frame render on $threads thread(s) failed: $(tail -n 1 "$work/err.txt")" >&2
        exit 1
    fi
    awk -F: '/Maximum resident set size/ { gsub(/ /, "", $2); print $2 }' "$work/time.txt"
}

if [[ -n "$threads" ]]; then counts=("$threads"); else counts=(1 "$(nproc)"); fi
echo "| Threads | 100 frames (MB) | 1000 frames (MB) | Change |"
echo "|---:|---:|---:|---:|"
grew=0
for t in "${counts[@]}"; do
    short="$(peak_kb 100 "$t")"
    long="$(peak_kb 1000 "$t")"
    awk -v t="$t" -v s="$short" -v l="$long" 'BEGIN {
        printf "| %d | %.1f | %.1f | %+.1f MB (%+.1f%%) |\n", t, s / 1024, l / 1024, (l - s) / 1024, 100 * (l - s) / s }'
    if awk -v s="$short" -v l="$long" 'BEGIN { exit !(l - s > 8192 && l > 1.1 * s) }'; then grew=1; fi
done
echo
if [[ $grew -eq 1 ]]; then
    echo "Peak memory grows with the frame count."
    exit 1
fi
echo "Flat: the 1000-frame render peaks where the 100-frame one does (within 10% or 8 MB)."
