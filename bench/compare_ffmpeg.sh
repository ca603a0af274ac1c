#!/usr/bin/env bash
# Whole-process speed: `ombrel bench` on a 1920x1080 TestPattern for one script per
# filter, beside ffmpeg doing the same filtering with its equivalent filter where it
# has one, both on one thread. Prints a Markdown table.
#
# Usage: bench/compare_ffmpeg.sh [--frames N] [--repeat R] [--ombrel PATH] [--size WxH]
#   --frames N   frames per run (default 500)
#   --repeat R   runs per side and row; the fastest counts (default 3)
#   --ombrel P   the ombrel command (default: $OMBREL, else the newest build*/ombrel
#                or build*/cli/ombrel of this checkout, else `ombrel` on the PATH)
#
# ffmpeg reads a Y4M of the same TestPattern, rendered once by ombrel into /dev/shm
# (or $TMPDIR), so both sides filter the same pictures. The "source only" row shows
# what producing the frames costs each side; "filter ms" subtracts it.

set -euo pipefail

frames=500
repeat=3
ombrel="${OMBREL:-}"
size=1920x1080
while [[ $# -gt 0 ]]; do
    case "$1" in
    --frames) frames="$2"; shift 2 ;;
    --repeat) repeat="$2"; shift 2 ;;
    --ombrel) ombrel="$2"; shift 2 ;;
    --size) size="$2"; shift 2 ;;
    -h|--help) sed -n '2,15p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "compare_ffmpeg.sh: unknown argument '$1' (see --help)" >&2; exit 2 ;;
    esac
done
width="${size%x*}"
height="${size#*x}"
if ! [[ "$frames" =~ ^[1-9][0-9]*$ && "$repeat" =~ ^[1-9][0-9]*$ && "$width" =~ ^[1-9][0-9]*$ && "$height" =~ ^[1-9][0-9]*$ ]]; then
    echo "compare_ffmpeg.sh: --frames and --repeat take positive integers, --size WxH" >&2
    exit 2
fi

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/ombrel_common.sh"
ombrel="$(find_ombrel "$ombrel")" || exit 1
command -v ffmpeg >/dev/null || { echo "compare_ffmpeg.sh: ffmpeg not found (apt-get install ffmpeg)" >&2; exit 1; }

base="/dev/shm"
[[ -d "$base" && -w "$base" ]] || base="${TMPDIR:-/tmp}"
work="$(mktemp -d "$base/ombrel-compare.XXXXXX")"
trap 'rm -rf "$work"' EXIT

pattern="TestPattern(width=$width, height=$height, length=$frames)"
printf '%s\n' "$pattern" >"$work/source.om"
echo "Rendering the input Y4M ($size, $frames frames)..." >&2
"$ombrel" render "$work/source.om" -o "$work/input.y4m" >/dev/null

# name | ombrel script after the source line | peer label | ffmpeg filter graph on [0:v]
# (empty graph: no equivalent). All planes are processed on both sides.
rows=(
    "source only|# nothing|null|null"
    "om_invert|om_invert(U=3, V=3)|negate|negate"
    "om_binarize|om_binarize(threshold=128, U=3, V=3)|lut (two-level)|lut=y='if(gt(val,128),255,0)':u='if(gt(val,128),255,0)':v='if(gt(val,128),255,0)'"
    "om_logic and|s = last
om_logic(s, s, mode=\"and\", U=3, V=3)|blend and|split[a][b];[a][b]blend=all_mode=and"
    "om_merge|s = last
om_merge(s, s, s, U=3, V=3)|maskedmerge|split=3[a][b][c];[b][a][c]maskedmerge"
    "om_expand|om_expand(U=3, V=3)|dilation|dilation"
    "om_inpand|om_inpand(U=3, V=3)|erosion|erosion"
    "om_inflate|om_inflate(U=3, V=3)|inflate|inflate"
    "om_deflate|om_deflate(U=3, V=3)|deflate|deflate"
    "om_lut|om_lut(expr=\"x x * 255 /\", U=3, V=3)|lut|lut=y='val*val/255':u='val*val/255':v='val*val/255'"
    "om_lutxy|s = last
om_lutxy(s, s, expr=\"x y + 2 /\", U=3, V=3)|lut2|split[a][b];[a][b]lut2=c0='(x+y)/2':c1='(x+y)/2':c2='(x+y)/2'"
    "om_edge sobel|om_edge(mode=\"sobel\", U=3, V=3)|sobel|sobel"
    "om_edge roberts|om_edge(mode=\"roberts\", U=3, V=3)|roberts|roberts"
    "om_edge custom, prewitt rows|om_edge(mode=\"-1 -1 -1 0 0 0 1 1 1\", U=3, V=3)|prewitt|prewitt"
    "om_convolution|om_convolution(U=3, V=3)|convolution 3x3 box|convolution=0m='1 1 1 1 1 1 1 1 1':1m='1 1 1 1 1 1 1 1 1':2m='1 1 1 1 1 1 1 1 1':0rdiv=0.11111111:1rdiv=0.11111111:2rdiv=0.11111111"
    "om_convolution 1 2 1.|om_convolution(horizontal=\"1 2 1.\", vertical=\"1 2 1.\", U=3, V=3)|convolution 3x3 binomial|convolution=0m='1 2 1 2 4 2 1 2 1':1m='1 2 1 2 4 2 1 2 1':2m='1 2 1 2 4 2 1 2 1':0rdiv=0.0625:1rdiv=0.0625:2rdiv=0.0625"
    "om_motion|om_motion(U=3, V=3)|tblend difference|tblend=all_mode=difference"
    "om_hysteresis|s = last
om_hysteresis(s.om_binarize(threshold=200, U=3, V=3), s.om_binarize(threshold=100, U=3, V=3), U=3, V=3)|lut + hysteresis|split[a][b];[a]lut=y='if(gt(val,200),255,0)':u='if(gt(val,200),255,0)':v='if(gt(val,200),255,0)'[s];[b]lut=y='if(gt(val,100),255,0)':u='if(gt(val,100),255,0)':v='if(gt(val,100),255,0)'[p];[s][p]hysteresis=planes=15:threshold=0"
)

# Seconds of the fastest of $repeat runs of the command; empty when it fails.
best_seconds() {
    local best="" t0 t1 s
    for ((r = 0; r < repeat; ++r)); do
        t0=$(date +%s.%N)
        if ! "$@" >"$work/out.txt" 2>&1; then
            echo "  failed: $* ($(tail -n 1 "$work/out.txt"))" >&2
            echo ""
            return
        fi
        t1=$(date +%s.%N)
        s=$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.4f", b - a }')
        if [[ -z "$best" ]] || awk -v a="$s" -v b="$best" 'BEGIN { exit !(a < b) }'; then best="$s"; fi
    done
    echo "$best"
}

fps_of() { [[ -n "$1" ]] && awk -v n="$frames" -v s="$1" 'BEGIN { printf "%.1f", n / s }' || echo "failed"; }
ms_of() { awk -v n="$frames" -v s="$1" -v z="$2" 'BEGIN { v = (s - z) * 1000 / n; printf "%.2f", v < 0 ? 0 : v }'; }

echo "| Filter | ombrel fps | ombrel filter ms/frame | ffmpeg peer | ffmpeg fps | ffmpeg filter ms/frame | ombrel / ffmpeg, whole process | ombrel / ffmpeg, filter only |"
echo "|---|---:|---:|---|---:|---:|---:|---:|"
ombrel_zero="" ffmpeg_zero=""
for row in "${rows[@]}"; do
    IFS='|' read -r name body peer graph <<<"$(printf '%s' "$row" | tr '\n' '\v')"
    body="$(printf '%s' "$body" | tr '\v' '\n')"
    script="$work/${name// /_}.om"
    printf '%s\n%s\n' "$pattern" "$body" >"$script"
    echo "Timing $name..." >&2
    ours=$(best_seconds "$ombrel" bench "$script" --frames "$frames" --threads 1)
    theirs=""
    if [[ -n "$graph" ]]; then
        theirs=$(best_seconds ffmpeg -hide_banner -nostdin -loglevel error -threads 1 -filter_threads 1 \
            -filter_complex_threads 1 -i "$work/input.y4m" -filter_complex "[0:v]$graph" -f null -)
    fi
    if [[ "$name" == "source only" ]]; then ombrel_zero="$ours"; ffmpeg_zero="$theirs"; fi
    ours_ms="-" theirs_ms="-" ratio="-" filter_ratio="-"
    [[ -n "$ours" && -n "$ombrel_zero" ]] && ours_ms=$(ms_of "$ours" "$ombrel_zero")
    [[ -n "$theirs" && -n "$ffmpeg_zero" ]] && theirs_ms=$(ms_of "$theirs" "$ffmpeg_zero")
    [[ -n "$ours" && -n "$theirs" ]] && ratio=$(awk -v a="$ours" -v b="$theirs" 'BEGIN { printf "%.2f", a / b }')
    if [[ "$name" != "source only" && "$ours_ms" != "-" && "$theirs_ms" != "-" ]]; then
        filter_ratio=$(awk -v a="$ours_ms" -v b="$theirs_ms" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "n/a" }')
    fi
    echo "| $name | $(fps_of "$ours") | $ours_ms | ${peer:-none} | $([[ -n "$graph" ]] && fps_of "$theirs" || echo -) |" \
        "$theirs_ms | $ratio | $filter_ratio |"
done
echo
echo "$size, $frames frames, best of $repeat, one thread each (ombrel --threads 1; ffmpeg -filter_threads 1)."
echo "fps counts the whole process (start, source, filtering); ms/frame subtracts the source-only row;"
echo "the ratios are ombrel's time over ffmpeg's (below 1: ombrel is faster), for the whole process and for"
echo "the filtering alone (ms/frame); the whole-process ratio also carries the two sources' different costs."
