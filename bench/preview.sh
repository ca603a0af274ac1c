#!/usr/bin/env bash
# How soon a slider move shows its picture in `ombrel preview`: a mask chain on a
# 1920x1080 TestPattern whose thresholds are sliders; each request asks for a new
# slider value (a new graph, a frame never rendered), as a page does while a slider
# is dragged. Prints the median and the slowest of the moves for the PNG of the
# result and for the mask's luma alone, beside one `ombrel render --frame` of the
# same picture (a whole process: plugin, script, frame, PNG).
#
# A third line moves a slider that only the last filter of a longer chain reads: what
# comes before it is reused (the clips of unchanged calls and the frames they hold).
#
# Usage: bench/preview.sh [--moves N] [--ombrel PATH]

set -euo pipefail

moves=20
ombrel="${OMBREL:-}"
while [[ $# -gt 0 ]]; do
    case "$1" in
    --moves) moves="$2"; shift 2 ;;
    --ombrel) ombrel="$2"; shift 2 ;;
    -h|--help) sed -n '2,12p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "preview.sh: unknown argument '$1' (see --help)" >&2; exit 2 ;;
    esac
done

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/ombrel_common.sh"
ombrel="$(find_ombrel "$ombrel")" || exit 1
command -v curl >/dev/null || { echo "preview.sh: curl is missing (apt-get install curl)" >&2; exit 1; }

work="$(mktemp -d "${TMPDIR:-/tmp}/ombrel-preview.XXXXXX")"
pid=""
trap '[[ -n "$pid" ]] && kill -INT "$pid" 2>/dev/null; wait 2>/dev/null; rm -rf "$work"' EXIT
cat >"$work/mask.om" <<'SCRIPT'
src = TestPattern(1920, 1080, 100)
lo = Slider("lo", 20, 0, 255)
hi = Slider("hi", 60, 0, 255)
e = src.om_edge("sobel", lo, hi)
mask = om_hysteresis(e.om_binarize(threshold=hi), e.om_binarize(threshold=lo)).om_expand().om_inflate()
om_merge(src, src.om_invert(), mask)
late = Slider("late", 128, 0, 255)
soft = src.om_convolution().om_convolution().om_edge("sobel", 20, 60).om_inflate().om_inflate()
last_only = soft.om_binarize(threshold=late)
SCRIPT

"$ombrel" preview "$work/mask.om" >"$work/address" 2>"$work/log" &
pid=$!
for _ in $(seq 100); do [[ -s "$work/address" ]] && break; sleep 0.1; done
address="$(head -n 1 "$work/address")"
[[ -n "$address" ]] || { echo "preview.sh: the preview did not start: $(cat "$work/log")" >&2; exit 1; }

# Seconds per request, one line each, moving the slider $2 (default lo); the first
# request (plugin warm-up) is not counted.
timed() {
    local query="$1" slider="${2:-lo}" i
    curl -s -o /dev/null "${address}frame.png?n=40&v.$slider=1&$query"
    for ((i = 0; i < moves; ++i)); do
        curl -s -o "$work/p.png" -w '%{time_total}\n' "${address}frame.png?n=40&v.$slider=$((21 + i))&$query"
    done
}
summary() { sort -n | awk '{ t[NR] = $1 * 1000 } END { printf "median %.1f ms, slowest %.1f ms (%d moves)\n", t[int((NR + 1) / 2)], t[NR], NR }'; }

echo "slider move to picture, 1920x1080, frame 40:"
echo "  the result as RGB PNG:  $(timed "" | summary)"
echo "  the mask's luma (PNG):  $(timed "clip=mask&plane=Y" | summary)"
echo "  a late slider's luma:   $(timed "clip=last_only&plane=Y" late | summary)"
start=$(date +%s%N)
"$ombrel" render "$work/mask.om" -o "$work/r.png" --frame 40 -a lo=40
echo "  ombrel render --frame:  $(( ($(date +%s%N) - start) / 1000000 )) ms for the whole process"
