#!/usr/bin/env bash
# The plugin's speed inside AviSynth+ beside its speed in ombrel: a chain of five of our
# filters at 1920x1080 in both hosts, on one and four threads, with each host's source
# alone (its own overhead) and a chain of five of AviSynth+'s own filters for scale.
# Prints a Markdown table of frames per second (the best of --repeat runs).
#
# Usage: bench/avisynth.sh [--build DIR] [--frames N] [--repeat R]
#   --build DIR     an optimised build configured with OMBREL_AVISYNTH_PREFIX naming an
#                   installed AviSynth+ (an optimised one; default build/release); its
#                   plugin, ombrel and avs_y4m are used
#   --frames N      frames per run (default 300)
#   --repeat R      runs per measurement (default 3)
#
# Both hosts start from the same flat BlankClip, so they read the same bytes and a source
# costs almost nothing; threads in AviSynth+ come from Prefetch(4) (the plugin's filters
# in its default mode, one instance per thread, and once in MT_NICE_FILTER), in ombrel
# from --threads 4. The time
# counts frame requests only, not loading or evaluating the script. Run it on an
# otherwise idle machine: compare the columns of one run, not runs of different days.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
build=$root/build/release frames=300 repeat=3
while [ $# -gt 0 ]; do
  case $1 in
    --build) build=$2; shift 2 ;;
    --frames) frames=$2; shift 2 ;;
    --repeat) repeat=$2; shift 2 ;;
    -h|--help) sed -n '2,18p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "avisynth.sh: unknown option '$1' (see --help)" >&2; exit 2 ;;
  esac
done
source "$here/ombrel_common.sh"

# The AviSynth+ the build's tests use.
prefix=$(sed -n 's/^OMBREL_AVISYNTH_PREFIX:PATH=//p' "$build/CMakeCache.txt" 2>/dev/null || true)
[ -n "$prefix" ] || {
  echo "avisynth.sh: $build names no AviSynth+; configure it with -DOMBREL_AVISYNTH_PREFIX=<an installed AviSynth+> and build it" >&2
  exit 1
}
client=$build/tests/avs_y4m plugin=$build/om_ombrel.so ombrel=$build/ombrel
for f in "$client" "$plugin" "$ombrel"; do
  [ -x "$f" ] || [ -f "$f" ] || {
    echo "avisynth.sh: $f is missing; build $build (configured with -DOMBREL_AVISYNTH_PREFIX=$prefix)" >&2
    exit 1
  }
done
export LD_LIBRARY_PATH=$prefix/lib${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

ours='om_merge(src, src.om_edge("sobel", 10, 30, U=3, V=3).om_expand(U=3, V=3).om_inflate(U=3, V=3), src.om_motion(U=3, V=3), U=3, V=3)'
host_source="src = BlankClip(length=$frames, width=1920, height=1080, pixel_type=\"YV12\", fps=25, color_yuv=\$808080)"
ombrel_source="src = BlankClip(1920, 1080, $frames, y=128, u=128, v=128)"
own='src.Blur(1.0).Sharpen(0.6).Invert().Levels(16, 1.2, 235, 0, 255).Merge(src, 0.5)'

# Best frames per second of $repeat runs of a command whose last fps figure counts.
best_fps() {
  local best=0 fps i out
  for ((i = 0; i < repeat; i++)); do
    out=$("$@" 2>&1 | tail -n 1) || { echo "avisynth.sh: failed: $* ($out)" >&2; exit 1; }
    fps=$(fps_in "$out")
    best=$(awk -v a="$best" -v b="$fps" 'BEGIN { print (b > a ? b : a) }')
  done
  echo "$best"
}

host() { # name body threads [lines before the body]
  local s="$work/$1-$3.avs"
  { echo "LoadPlugin(\"$plugin\")"; printf '%s' "${4:-}"; echo "$host_source"; echo "$2"
    [ "$3" -gt 1 ] && echo "Prefetch($3)"; } >"$s"
  best_fps "$client" --bench "$s"
}
ombrel_run() { # name body threads
  local s="$work/$1.om"
  printf '%s\n%s\n' "$ombrel_source" "$2" >"$s"
  best_fps "$ombrel" bench "$s" --threads "$3"
}

echo "Load average before the run: $(cut -d' ' -f1-3 /proc/loadavg); $(nproc) cores; $frames frames of 1920x1080"
echo
echo "| script | threads | AviSynth+ fps | ombrel fps |"
echo "|---|---|---|---|"
for t in 1 4; do
  echo "| five om_ filters (edge, expand, inflate, motion, merge) | $t | $(host ours "$ours" "$t") | $(ombrel_run ours "$ours" "$t") |"
done
nice=''
for f in om_edge om_expand om_inflate om_motion om_merge; do nice+="SetFilterMTMode(\"$f\", MT_NICE_FILTER)"$'\n'; done
echo "| the same, MT_NICE_FILTER (one instance for all threads) | 4 | $(host nice "$ours" 4 "$nice") | — |"
for t in 1 4; do
  echo "| the source alone (BlankClip) | $t | $(host source src "$t") | $(ombrel_run source src "$t") |"
done
for t in 1 4; do
  echo "| five AviSynth+ filters (Blur, Sharpen, Invert, Levels, Merge) | $t | $(host own "$own" "$t") | — |"
done
