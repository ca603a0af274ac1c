#!/usr/bin/env bash
# VideoSource's speed on a 1080p h264 file made here (48-frame groups of pictures):
# - in order, against `ffmpeg -threads T -i FILE -f null -` with the same decoder threads
#   (ombrel bench's own time, which leaves out opening the file, and the whole process);
# - 100 random requests: pictures and packets decoded against the distance from each
#   request's key frame (decoder threads 1, so the decoder's own delay does not count);
# - the time to open the file (index and first picture) as a ratio to one decode.
# Usage: bench/video_source.sh [--frames N] [--threads T] [--repeat R] [--ombrel PATH]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/ombrel_common.sh"

frames=480 threads=4 repeat=3 given=""
while [[ $# -gt 0 ]]; do
    case "$1" in
    --frames) frames="$2"; shift 2 ;;
    --threads) threads="$2"; shift 2 ;;
    --repeat) repeat="$2"; shift 2 ;;
    --ombrel) given="$2"; shift 2 ;;
    *) echo "usage: bench/video_source.sh [--frames N] [--threads T] [--repeat R] [--ombrel PATH]" >&2; exit 2 ;;
    esac
done
ombrel="$(find_ombrel "$given")"
probe="$(dirname "$ombrel")/bench/video_source_bench"
[[ -x "$probe" ]] || { echo "bench: $probe is missing; configure with -DOMBREL_BENCH=ON and build it" >&2; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
video="$work/1080p.mp4"
echo "making $frames frames of 1080p h264 (48-frame groups, B frames)..." >&2
ffmpeg -v error -f lavfi -i "testsrc2=size=1920x1080:rate=25" -frames:v "$frames" \
    -c:v libx264 -preset veryfast -g 48 -keyint_min 48 -bf 3 -pix_fmt yuv420p "$video"
printf 'VideoSource("%s", threads=%d)\n' "$video" "$threads" >"$work/s.om"

best() { sort -g | head -n 1; }
wall() { local s; s=$(date +%s.%N); "$@" >/dev/null 2>&1; echo "$(date +%s.%N) - $s" | bc -l; }

ffmpeg_s=$(for _ in $(seq "$repeat"); do wall ffmpeg -v error -threads "$threads" -i "$video" -f null -; done | best)
ombrel_whole_s=$(for _ in $(seq "$repeat"); do wall "$ombrel" bench "$work/s.om" --threads 1; done | best)
ombrel_render_s=$(for _ in $(seq "$repeat"); do
    "$ombrel" bench "$work/s.om" --threads 1 | sed -n 's/.*: \([0-9.]*\) s, .*/\1/p'
done | best)
printf 'in order, %d frames, %d decoder threads:\n' "$frames" "$threads"
printf '  ffmpeg -f null:          %.3f s\n' "$ffmpeg_s"
printf '  ombrel bench (render):   %.3f s   ratio %.2f\n' "$ombrel_render_s" "$(echo "$ombrel_render_s / $ffmpeg_s" | bc -l)"
printf '  ombrel bench (process):  %.3f s   ratio %.2f (includes the index)\n' "$ombrel_whole_s" \
    "$(echo "$ombrel_whole_s / $ffmpeg_s" | bc -l)"
"$probe" "$video" 1 100
