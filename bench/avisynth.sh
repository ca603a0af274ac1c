#!/usr/bin/env bash
# The plugin's speed inside AviSynth+: two tables of frames per second (the best of
# --repeat runs), in Markdown.
#   chain  a chain of five of our filters at 1920x1080 in AviSynth+ and in ombrel, on one
#          and four threads, with each host's source alone (its own overhead) and a chain
#          of five of AviSynth+'s own filters for scale
#   expr   om_expand, om_inflate, om_edge "sobel", om_lut and om_lutxy beside AviSynth+'s
#          Expr doing the same arithmetic (its pixel offsets x[-1,-1] ...), at 1920x1080
#          on one thread, after checking on a textured clip that both give the same bytes
#
# Usage: bench/avisynth.sh [--build DIR] [--frames N] [--repeat R] [--tables LIST]
#                          [--expr-format PIXEL_TYPE]
#   --build DIR     an optimised build configured with OMBREL_AVISYNTH_PREFIX naming an
#                   installed AviSynth+ (an optimised one; default build/release); its
#                   plugin, ombrel and avs_y4m are used
#   --frames N      frames per run (default 300)
#   --repeat R      runs per measurement (default 3)
#   --tables LIST   "chain", "expr" or "chain,expr" (default)
#   --expr-format T the AviSynth+ pixel type of the expr table (default YUV420P16)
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
build=$root/build/release frames=300 repeat=3 tables=chain,expr expr_format=YUV420P16
while [ $# -gt 0 ]; do
  case $1 in
    --build) build=$2; shift 2 ;;
    --frames) frames=$2; shift 2 ;;
    --repeat) repeat=$2; shift 2 ;;
    --tables) tables=$2; shift 2 ;;
    --expr-format) expr_format=$2; shift 2 ;;
    -h|--help) sed -n '2,31p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "avisynth.sh: unknown option '$1' (see --help)" >&2; exit 2 ;;
  esac
done
source "$here/ombrel_common.sh"
# The scripts name the plugin by this path, and AviSynth+ reads it from the script's folder.
build=$(cd "$build" 2>/dev/null && pwd) || { echo "avisynth.sh: no build folder '$build'" >&2; exit 1; }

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

chain_table() {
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
}

# Our filter beside Expr's same arithmetic. A LEVEL threshold t (8-bit meaning) stands
# for the top of its step at the clip's depth, round((t + 1) M / 255) - 1; Expr gets it
# as that number.
expr_table() {
  local bits m neighbours expand e='' k='' n sobel t1 t2
  bits=$(sed -n 's/.*P\([0-9]*\)$/\1/p' <<<"$expr_format")
  bits=${bits:-8} m=$(((1 << bits) - 1))
  level() { echo $((((($1 + 1) * m * 2 + 255) / 510) - 1)); }
  t1=$(level 10) t2=$(level 30)
  neighbours='x[-1,-1] x[0,-1] x[1,-1] x[-1,0] x[1,0] x[-1,1] x[0,1] x[1,1]'
  expand='x'
  for n in $neighbours; do expand+=" $n max"; done
  # Inflate: the centre moved up by the average excess of the brighter neighbours,
  # rounded down (the threshold, 255 by default, never binds).
  for n in $neighbours; do e+="${e:+ }$n x max${e:+ +}" k+="${k:+ }$n x >${k:+ +}"; done
  # om_lut's x is in the 8-bit scale, x = sample * 255 / M, and its result r becomes
  # r * M / 255: Expr gets that scaling written out (its scale_inputs="allf" rounds
  # otherwise). It computes in single precision, the table in double: a few samples may
  # differ by one.
  # Sobel: half the difference of the right and lower neighbours' sum and the left and
  # upper ones'; above both thresholds the full mask, above the lower one the magnitude.
  sobel="x[1,0] x[0,1] + x[-1,0] x[0,-1] + - abs 2 / floor A^ A $t2 > range_max A $t1 > A 0 ? ?"
  local rows=(
    "om_expand|src.om_expand(U=3, V=3)|src.Expr(\"$expand\")"
    "om_inflate|src.om_inflate(U=3, V=3)|src.Expr(\"$e x 8 * - $k 1 max / floor x +\")"
    "om_edge \"sobel\", 10, 30|src.om_edge(\"sobel\", 10, 30, 10, 30, U=3, V=3)|src.Expr(\"$sobel\")"
    "om_lut \"x 0.5 ^ 16 *\"|src.om_lut(expr=\"x 0.5 ^ 16 *\", U=3, V=3)|src.Expr(\"x 255 * $m / 0.5 ^ 16 * $m * 255 /\")"
    "om_lutxy \"x y - abs\"|om_lutxy(src, src2, expr=\"x y - abs\", U=3, V=3)|Expr(src, src2, \"x y - abs\")"
  )
  # A textured frame (waves, stripes, ramps; a second one for om_lutxy) repeated, so the
  # source costs a cached frame: the same source for both columns.
  local texture="Expr(\"sx 0.11 * sin sy 0.07 * cos * 90 * 128 + sx sy + 16 % 4 * +\", \"sx 0.2 * sin 60 * 128 +\", \"sy 0.15 * cos 60 * 128 +\", scale_inputs=\"allf\")"
  local second="Expr(\"sx 7 * sy 3 * + 256 %\", \"sx 3 * 256 %\", \"sy 5 * 256 %\", scale_inputs=\"allf\")"
  source_lines() { # frames
    echo "src = BlankClip(length=1, width=1920, height=1080, pixel_type=\"$expr_format\", fps=25).$texture.Loop($1)"
    echo "src2 = BlankClip(src).$second"
  }
  script() { # name frames body
    { echo "LoadPlugin(\"$plugin\")"; source_lines "$2"; echo "$3"; } >"$work/$1.avs"
    echo "$work/$1.avs"
  }
  same_bytes() { # ours expr: the first frames of both, byte for byte
    local a b
    a=$(script check-ours 3 "$1") b=$(script check-expr 3 "$2")
    "$client" "$a" >"$work/ours.y4m" 2>"$work/ours.err" || { echo "ours failed: $(head -c 200 "$work/ours.err" | tr "\n" " ")"; return; }
    "$client" "$b" >"$work/expr.y4m" 2>"$work/expr.err" || { echo "Expr failed: $(head -c 200 "$work/expr.err" | tr "\n" " ")"; return; }
    if cmp -s "$work/ours.y4m" "$work/expr.y4m"; then echo "same"
    else echo "$(cmp -l "$work/ours.y4m" "$work/expr.y4m" | wc -l) of $(stat -c %s "$work/ours.y4m") bytes differ"; fi
  }
  echo
  echo "$expr_format, 1920x1080, one thread, $frames frames (best of $repeat):"
  echo
  echo "| filter | bytes against Expr | ours fps | Expr fps | ours / Expr |"
  echo "|---|---|---|---|---|"
  local row name ours expr same a b
  for row in "${rows[@]}"; do
    IFS='|' read -r name ours expr <<<"$row"
    same=$(same_bytes "$ours" "$expr")
    if [[ $same == *failed* ]]; then echo "| $name | $same | | | |"; continue; fi
    a=$(best_fps "$client" --bench "$(script ours "$frames" "$ours")")
    b=$(best_fps "$client" --bench "$(script expr "$frames" "$expr")")
    echo "| $name | $same | $a | $b | $(awk -v a="$a" -v b="$b" 'BEGIN { printf "%.2f", a / b }') |"
  done
  echo "| the source alone | | $(best_fps "$client" --bench "$(script source "$frames" src)") | | |"
}

for t in ${tables//,/ }; do
  case $t in
    chain) chain_table ;;
    expr) expr_table ;;
    *) echo "avisynth.sh: unknown table '$t' (chain, expr)" >&2; exit 2 ;;
  esac
done
