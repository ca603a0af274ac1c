#!/usr/bin/env bash
# VideoSource's speed on 1080p files made here:
# - thread scaling: ombrel bench at 1, 4 and 8 render threads on h264 (48-frame groups,
#   B frames), FFV1 8-bit and 10-bit (ffmpeg's default 12-frame groups) and FFV1 10-bit
#   of key frames only, each beside `ffmpeg -threads T -i FILE -f null -` at the same
#   count, interleaved in one run (best of R); the ratio to one thread is what must not
#   fall below 1;
# - in order, against `ffmpeg -threads T -i FILE -f null -` with the same decoder threads
#   (ombrel bench's own time, which leaves out opening the file, and the whole process);
# - 100 random requests: pictures and packets decoded against the distance from each
#   request's key frame (decoder threads 1, so the decoder's own delay does not count);
# - the time to open the file (index and first picture) as a ratio to one decode.
# Usage: bench/video_source.sh [--frames N] [--threads T] [--repeat R] [--ombrel PATH] [--no-scaling]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/ombrel_common.sh"

frames=480 threads=4 repeat=3 given="" scaling=1
while [[ $# -gt 0 ]]; do
    case "$1" in
    --frames) frames="$2"; shift 2 ;;
    --threads) threads="$2"; shift 2 ;;
    --repeat) repeat="$2"; shift 2 ;;
    --ombrel) given="$2"; shift 2 ;;
    --no-scaling) scaling=0; shift ;;
    *) echo "usage: bench/video_source.sh [--frames N] [--threads T] [--repeat R] [--ombrel PATH] [--no-scaling]" >&2; exit 2 ;;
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

if [[ $scaling -eq 1 ]]; then
    echo "making 1080p FFV1 files..." >&2
    make_ffv1() {
        ffmpeg -v error -f lavfi -i "testsrc2=size=1920x1080:rate=25" -frames:v "$frames" -c:v ffv1 "$@"
    }
    make_ffv1 -pix_fmt yuv420p "$work/ffv1_8.mkv"
    make_ffv1 -pix_fmt yuv420p10le "$work/ffv1_10.mkv"
    make_ffv1 -pix_fmt yuv420p10le -g 1 "$work/ffv1_10_keys.mkv"
    kinds=("h264:$video" "ffv1 8-bit:$work/ffv1_8.mkv" "ffv1 10-bit:$work/ffv1_10.mkv"
           "ffv1 10-bit, key frames only:$work/ffv1_10_keys.mkv")
    declare -A om ff
    for _ in $(seq "$repeat"); do
        for kind in "${kinds[@]}"; do
            file="${kind#*:}"
            printf 'VideoSource("%s")\n' "$file" >"$work/scale.om"
            for t in 1 4 8; do
                key="${kind%%:*}/$t"
                fps=$(fps_in "$("$ombrel" bench "$work/scale.om" --threads "$t" 2>/dev/null)")
                [[ -z "${om[$key]:-}" ]] || (( $(echo "$fps > ${om[$key]}" | bc -l) )) && om[$key]=$fps
                s=$(wall ffmpeg -v error -threads "$t" -i "$file" -f null -)
                fps=$(echo "$frames / $s" | bc -l)
                [[ -z "${ff[$key]:-}" ]] || (( $(echo "$fps > ${ff[$key]}" | bc -l) )) && ff[$key]=$fps
            done
        done
    done
    printf 'thread scaling, %d frames at 1920x1080, best of %d (ombrel bench: rendering; ffmpeg: the process):\n' \
        "$frames" "$repeat"
    printf '  %-30s %7s %11s %9s %11s %9s\n' "file" threads "ombrel fps" "x 1 thr" "ffmpeg fps" "x 1 thr"
    for kind in "${kinds[@]}"; do
        name="${kind%%:*}"
        for t in 1 4 8; do
            printf '  %-30s %7d %11.1f %9.2f %11.1f %9.2f\n' "$name" "$t" "${om[$name/$t]}" \
                "$(echo "${om[$name/$t]} / ${om[$name/1]}" | bc -l)" "${ff[$name/$t]}" \
                "$(echo "${ff[$name/$t]} / ${ff[$name/1]}" | bc -l)"
        done
    done
fi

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
