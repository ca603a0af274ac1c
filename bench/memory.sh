#!/usr/bin/env bash
# Peak memory stays flat with the number of frames: the peak resident size of a
# 1920x1080 render to standard output (discarded) for 100 and 1000 frames, through a
# chain of filters from every family. Prints both and their difference; exits 1 when
# the longer render needs clearly more (over 10% and over 8 MB more).
#
# Usage: bench/memory.sh [--threads N] [--ombrel PATH]

set -euo pipefail

threads=""
ombrel="${OMBREL:-}"
while [[ $# -gt 0 ]]; do
    case "$1" in
    --threads) threads="$2"; shift 2 ;;
    --ombrel) ombrel="$2"; shift 2 ;;
    -h|--help) sed -n '2,7p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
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
    local frames="$1" script="$work/render$1.avs"
    cat >"$script" <<SCRIPT
TestPattern(width=1920, height=1080, length=$frames)
m = om_motion(U=3, V=3)
e = om_edge(mode="sobel", U=3, V=3).om_expand(U=3, V=3)
h = om_hysteresis(e.om_binarize(threshold=200, U=3, V=3), e.om_binarize(threshold=60, U=3, V=3), U=3, V=3)
om_merge(om_lut(expr="x 2 /", U=3, V=3), om_convolution(U=3, V=3), om_logic(h, m, mode="max", U=3, V=3), U=3, V=3)
SCRIPT
    local args=(render "$script" -o -)
    [[ -n "$threads" ]] && args+=(--threads "$threads")
    if ! /usr/bin/time -v -o "$work/time$frames.txt" "$ombrel" "${args[@]}" >/dev/null 2>"$work/err$frames.txt"; then
        echo "memory.sh: the $frames-frame render failed: $(tail -n 1 "$work/err$frames.txt")" >&2
        exit 1
    fi
    awk -F: '/Maximum resident set size/ { gsub(/ /, "", $2); print $2 }' "$work/time$frames.txt"
}

short="$(peak_kb 100)"
long="$(peak_kb 1000)"
echo "| Frames | Peak resident memory (MB) |"
echo "|---:|---:|"
awk -v k="$short" 'BEGIN { printf "| 100 | %.1f |\n", k / 1024 }'
awk -v k="$long" 'BEGIN { printf "| 1000 | %.1f |\n", k / 1024 }'
echo
awk -v s="$short" -v l="$long" -v t="${threads:-default}" 'BEGIN {
    printf "1000 frames over 100: %+.1f MB (%.2fx), threads: %s.\n", (l - s) / 1024, l / s, t
    if (l - s > 8192 && l > 1.1 * s) { print "Memory grows with the frame count."; exit 1 }
    print "Flat: no growth with the frame count."
}'
