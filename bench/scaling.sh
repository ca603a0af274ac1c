#!/usr/bin/env bash
# Frame-parallel scaling: `ombrel bench` frames per second with --threads 1 up to the
# number of cores, on a 1920x1080 TestPattern through a chain of filters from every
# family (or a script of your own). Prints a Markdown table.
#
# Usage: bench/scaling.sh [--frames N] [--max-threads T] [--threads LIST] [--repeat R]
#                         [--ombrel PATH] [--cheap | SCRIPT]
#   --frames N       frames per run (default 600)
#   --max-threads T  highest thread count (default: the number of cores, nproc)
#   --threads LIST   the thread counts to run, e.g. "1 2 4 8 15" (default 1 to T)
#   --repeat R       runs per thread count; the fastest counts (default 2)
#   --cheap          a single cheap filter (om_invert) instead of the chain
#
# Other processes on the machine take cores away from the higher thread counts: the
# load average before the run is printed with the table.

set -euo pipefail

frames=600
repeat=2
max_threads="$(nproc)"
ombrel="${OMBREL:-}"
script=""
threads_list=""
cheap=""
while [[ $# -gt 0 ]]; do
    case "$1" in
    --frames) frames="$2"; shift 2 ;;
    --max-threads) max_threads="$2"; shift 2 ;;
    --repeat) repeat="$2"; shift 2 ;;
    --threads) threads_list="$2"; shift 2 ;;
    --cheap) cheap=1; shift ;;
    --ombrel) ombrel="$2"; shift 2 ;;
    -h|--help) sed -n '2,16p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    -*) echo "scaling.sh: unknown option '$1' (see --help)" >&2; exit 2 ;;
    *) script="$1"; shift ;;
    esac
done
if ! [[ "$frames" =~ ^[1-9][0-9]*$ && "$max_threads" =~ ^[1-9][0-9]*$ && "$repeat" =~ ^[1-9][0-9]*$ ]]; then
    echo "scaling.sh: --frames, --max-threads and --repeat take positive integers" >&2
    exit 2
fi

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/ombrel_common.sh"
ombrel="$(find_ombrel "$ombrel")" || exit 1

work="$(mktemp -d "${TMPDIR:-/tmp}/ombrel-scaling.XXXXXX")"
trap 'rm -rf "$work"' EXIT
if [[ -z "$threads_list" ]]; then threads_list="$(seq 1 "$max_threads" | tr '\n' ' ')"; fi
for t in $threads_list; do
    [[ "$t" =~ ^[1-9][0-9]*$ ]] || { echo "scaling.sh: --threads takes positive integers, not '$t'" >&2; exit 2; }
done
if [[ -n "$cheap" && -z "$script" ]]; then
    script="$work/invert.om"
    printf 'TestPattern(width=1920, height=1080, length=%s)\nom_invert(U=3, V=3)\n' "$frames" >"$script"
elif [[ -z "$script" ]]; then
    script="$work/chain.om"
    # om_motion and om_hysteresis keep per-instance state: they are in the chain so that
    # the run shows independent graph instances at work.
    cat >"$script" <<SCRIPT
TestPattern(width=1920, height=1080, length=$frames)
m = om_motion(U=3, V=3)
e = om_edge(mode="sobel", U=3, V=3).om_expand(U=3, V=3)
h = om_hysteresis(e.om_binarize(threshold=200, U=3, V=3), e.om_binarize(threshold=60, U=3, V=3), U=3, V=3)
l = om_lut(expr="x 2 /", U=3, V=3)
om_merge(l, om_convolution(U=3, V=3), om_logic(h, m, mode="max", U=3, V=3), U=3, V=3)
SCRIPT
fi

load="$(cut -d' ' -f1-3 /proc/loadavg 2>/dev/null || echo unknown)"
echo "| Threads | fps | fps per thread | Speed-up over the first count | Efficiency |"
echo "|---:|---:|---:|---:|---:|"
one="" first=""
for t in $threads_list; do
    best=""
    for ((r = 0; r < repeat; ++r)); do
        if ! out="$("$ombrel" bench "$script" --frames "$frames" --threads "$t" 2>&1)"; then
            echo "scaling.sh: ombrel bench failed with --threads $t: $(tail -n 1 <<<"$out")" >&2
            exit 1
        fi
        fps="$(fps_in "$out")"
        if [[ -z "$fps" ]]; then
            echo "scaling.sh: no frames per second in the output of ombrel bench: $out" >&2
            exit 1
        fi
        if [[ -z "$best" ]] || awk -v a="$fps" -v b="$best" 'BEGIN { exit !(a > b) }'; then best="$fps"; fi
    done
    [[ -z "$one" ]] && one="$best" first="$t"
    awk -v t="$t" -v f="$best" -v o="$one" -v n="$first" \
        'BEGIN { printf "| %d | %.1f | %.1f | %.2f | %.0f%% |\n", t, f, f / t, f / o, 100 * (f / t) / (o / n) }'
done
echo
echo "$frames frames of $(basename "$script"), best of $repeat, $(nproc) cores, load average before the run: $load."
echo "Efficiency is fps per thread over the first count's fps per thread (with a first count of 1: the"
echo "speed-up over the thread count)."
