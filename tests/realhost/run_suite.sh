#!/usr/bin/env bash
# Runs the plugin inside the real frame server and compares it with ombrel.
#
# Usage: run_suite.sh --client CMD --ombrel PATH --plugin PATH --work DIR [options] GROUP...
#   --client CMD         a command that takes a script name and writes its clip as Y4M to
#                        standard output, errors on standard error, nonzero exit on failure
#                        (avs_y4m, or for instance "wine avs_y4m.exe"); run in the folder
#                        of the script
#   --ombrel PATH        the ombrel program (it loads the plugin from its own folder)
#   --plugin PATH        the plugin as the host scripts name it in LoadPlugin
#   --load FUNCTION      the host's function that loads it (default LoadPlugin; classic
#                        hosts load plugins of the C interface with LoadCPlugin)
#   --sources FILE       the table of source clips (default sources.txt beside this
#                        script; its expressions are AviSynth+'s)
#   --formats LIST       the formats of formats.txt the filters and properties groups
#                        run at, separated by commas, or "all" (default YV12); the
#                        other groups run at YV12
#   --no-prefetch        the filters group without its Prefetch(4) runs (hosts without it)
#   --binding c|avs25    the plugin's entry point the host takes (default c): which of
#                        the format rows of errors.txt apply
#   --work DIR           scratch folder (emptied first)
#   --x264 CMD           x264 with the avs demuxer (group x264)
#   --ffmpeg CMD         ffmpeg (group x264; default ffmpeg)
#   --only REGEX         only the table rows whose id matches
#   --jobs N             rows run at once (default 4)
# Groups:
#   filters    every row of cases.txt in the host, once alone and once under Prefetch(4),
#              against ombrel on the host's own source frames, at each format
#   mtmodes    one row per filter under each MT mode a script can set (1, 2, 3) with
#              Prefetch(4): same bytes, and under a sanitizer no invalid access or leak
#   properties the same rows on sources whose frames carry properties (the clip's number,
#              the frame's number): the output frames carry the first clip's, of the same
#              frame; at each format, in the host alone
#   errors     every row of errors.txt: the host's script error carries our exact message
#   lifetime   a script that builds and drops filters by the hundred
#   x264       a lossless x264 encode of a script with the plugin decodes to the same frames
#
# Nothing here depends on the platform of the host: a driver on another system gives
# its own client command and plugin path.
set -uo pipefail

here=$(cd "$(dirname "$0")" && pwd)
client=() ombrel='' plugin='' work='' x264=() ffmpeg=(ffmpeg) only='' jobs=4 groups=()
load=LoadPlugin sources=$here/sources.txt prefetch=1 formats=YV12 binding=c
die() { echo "run_suite.sh: $*" >&2; exit 2; }
while [ $# -gt 0 ]; do
  case $1 in
    --client) read -r -a client <<<"$2"; shift 2 ;;
    --ombrel) ombrel=$2; shift 2 ;;
    --plugin) plugin=$2; shift 2 ;;
    --load) load=$2; shift 2 ;;
    --sources) sources=$2; shift 2 ;;
    --no-prefetch) prefetch=0; shift ;;
    --formats) formats=$2; shift 2 ;;
    --binding) binding=$2; shift 2 ;;
    --work) work=$2; shift 2 ;;
    --x264) read -r -a x264 <<<"$2"; shift 2 ;;
    --ffmpeg) read -r -a ffmpeg <<<"$2"; shift 2 ;;
    --only) only=$2; shift 2 ;;
    --jobs) jobs=$2; shift 2 ;;
    -*) die "unknown option '$1'" ;;
    *) groups+=("$1"); shift ;;
  esac
done
[ ${#client[@]} -gt 0 ] || die "--client is required"
[ -n "$ombrel" ] || die "--ombrel is required"
[ -n "$plugin" ] || die "--plugin is required"
[ -n "$work" ] || die "--work is required"
[[ $binding == c || $binding == avs25 ]] || die "--binding takes c or avs25, not '$binding'"
[ ${#groups[@]} -gt 0 ] || die "name at least one group (filters, mtmodes, properties, errors, lifetime, x264)"

# AviSynth+'s ColorBars frees an array with the scalar delete; that is the host's own
# fault, outside what these tests look at.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}alloc_dealloc_mismatch=0"

rm -rf "$work"
mkdir -p "$work/src" "$work/results"
work=$(cd "$work" && pwd)

# "name | rest" tables without comments or blank lines.
table() { sed -e '/^[[:space:]]*#/d' -e '/^[[:space:]]*$/d' "$1"; }
# The fields of a "a | b | c" row into the array `fields`; the last takes the rest.
split_row() { # line count
  local rest=$1 i
  fields=()
  for ((i = 1; i < $2; i++)); do
    [[ $rest == *" | "* ]] || die "a row needs $2 fields separated by ' | ': $1"
    fields+=("${rest%% | *}")
    rest=${rest#* | }
  done
  fields+=("$rest")
  for i in "${!fields[@]}"; do
    local f=${fields[i]}
    f=${f#"${f%%[![:space:]]*}"}
    fields[i]=${f%"${f##*[![:space:]]}"}
  done
}

mapfile -t source_lines < <(table "$sources")
source_names=()
for line in "${source_lines[@]}"; do
  split_row "$line" 2
  source_names+=("${fields[0]}")
done

# The formats: each one's carrier pixel type, odd width, conversion and export.
declare -A fmt_carrier fmt_odd fmt_conversion fmt_export
fmt_names=()
while IFS= read -r line; do
  split_row "$line" 5
  fmt_names+=("${fields[0]}")
  fmt_carrier[${fields[0]}]=${fields[1]} fmt_odd[${fields[0]}]=${fields[2]}
  fmt_conversion[${fields[0]}]=${fields[3]#-} fmt_export[${fields[0]}]=${fields[4]#-}
done < <(table "$here/formats.txt")
if [ "$formats" = all ]; then
  run_formats=("${fmt_names[@]}")
else
  IFS=, read -r -a run_formats <<<"$formats"
  for f in "${run_formats[@]}"; do
    [ -n "${fmt_carrier[$f]+set}" ] || die "unknown format '$f' (formats.txt has: ${fmt_names[*]}, or all)"
  done
fi

# The sources' script lines, the export and the folders of one format, into prelude,
# y4m_export, src_dir and id_suffix (the default format's results keep the bare row ids).
use_format() { # name
  local line expr name
  format=$1 prelude='' y4m_export=${fmt_export[$1]}
  for line in "${source_lines[@]}"; do
    split_row "$line" 2
    expr=${fields[1]//\{pixel_type\}/${fmt_carrier[$1]}}
    prelude+="${fields[0]} = ${expr//\{odd_width\}/${fmt_odd[$1]}}"$'\n'
  done
  if [ -n "${fmt_conversion[$1]}" ]; then
    for name in "${source_names[@]}"; do prelude+="$name = $name.${fmt_conversion[$1]}"$'\n'; done
  fi
  src_dir=$work/src/$1
  # Only the plugin's C binding takes the other formats; at YV12 ombrel keeps its default.
  if [ "$1" = YV12 ]; then id_suffix='' ombrel_interface=(); else id_suffix=" [$1]" ombrel_interface=(--plugin-interface c); fi
}

# A host that has not ended after this long is hung (a row takes a second or two, under
# wine a few): the row fails instead of stopping the suite.
client_limit=${OMBREL_SUITE_CLIENT_SECONDS:-180}

# The sources of the format in use, written once by the host; ombrel reads them back.
write_sources() {
  local name
  [ -e "$src_dir/written" ] && return
  mkdir -p "$src_dir"
  for name in "${source_names[@]}"; do
    printf '%s%s\n' "$prelude" "$(exported "$name")" >"$src_dir/$name.avs"
    run_client "$src_dir" "$name.avs" "$name.y4m" "$name.err" ||
      die "the host could not write source '$name' at $format: $client_failure"
  done
  touch "$src_dir/written"
}

exported() { # clip expression -> the expression the client writes
  if [ -n "$y4m_export" ]; then printf '(%s).%s' "$1" "$y4m_export"; else printf '%s' "$1"; fi
}

ombrel_script() { # call -> script text over the Y4M sources
  local name
  for name in "${source_names[@]}"; do
    printf '%s = Y4MSource("%s")\n' "$name" "$src_dir/$name.y4m"
  done
  printf '%s\n' "$1"
}

host_script() { # call [lines before the call] [lines after the call]
  printf '%s("%s")\n%s%s%s\n%s' "$load" "$plugin" "${2:-}" "$prelude" "$(exported "$1")" "${3:-}"
}

# The header line and frame geometry of a Y4M file, from its size and colour tag (4:2:0
# without a tag): y4m_header, y4m_width, y4m_height, y4m_sample (bytes), y4m_planes,
# y4m_chroma_width, y4m_chroma_height (in samples) and y4m_frame (bytes, FRAME line
# included).
read_y4m_header() {
  y4m_header=$(head -n1 "$1")
  y4m_width=$(sed -n 's/.* W\([0-9]*\).*/\1/p' <<<"$y4m_header")
  y4m_height=$(sed -n 's/.* H\([0-9]*\).*/\1/p' <<<"$y4m_header")
  [ -n "$y4m_width" ] && [ -n "$y4m_height" ] || return 1
  local tag sx=1 sy=1 bits=8
  tag=$(sed -n 's/.* C\([0-9a-z]*\).*/\1/p' <<<"$y4m_header")
  [[ $tag =~ (p|mono)([0-9]+)$ ]] && bits=${BASH_REMATCH[2]}
  y4m_planes=3
  case $tag in
    422*) sy=0 ;;
    444*) sx=0 sy=0 ;;
    411*) sx=2 sy=0 ;;
    mono*) y4m_planes=1 ;;
  esac
  y4m_sample=$(((bits + 7) / 8))
  y4m_chroma_width=$((y4m_width >> sx)) y4m_chroma_height=$((y4m_height >> sy))
  y4m_frame=$(((y4m_width * y4m_height + (y4m_planes - 1) * y4m_chroma_width * y4m_chroma_height) * y4m_sample + 6))
}

frame_count() {
  read_y4m_header "$1" || { echo "no Y4M header"; return; }
  echo $((($(wc -c <"$1") - ${#y4m_header} - 1) / y4m_frame))
}

# Where two Y4M files first differ, in words: frame, plane, row, column.
describe_difference() {
  local a=$1 b=$2 off
  read_y4m_header "$a" || { echo "no Y4M header in $a"; return; }
  if [ "$(head -n1 "$b")" != "$y4m_header" ]; then
    echo "headers differ: '$y4m_header' and '$(head -n1 "$b")'"
    return
  fi
  off=$(cmp "$a" "$b" 2>/dev/null | sed -n 's/.* byte \([0-9]*\).*/\1/p')
  if [ -z "$off" ]; then
    echo "one output is a prefix of the other ($(wc -c <"$a") and $(wc -c <"$b") bytes)"
    return
  fi
  local s=$y4m_sample luma=$((y4m_width * y4m_height * y4m_sample)) rel frame at pw=$y4m_width
  local chroma=$((y4m_chroma_width * y4m_chroma_height * y4m_sample)) names=(Y U V) plane=0
  # Planar RGB went out as 4:4:4 with its planes G, B, R in Y, U, V.
  [ -n "$y4m_export" ] && names=("Y (G)" "U (B)" "V (R)")
  rel=$((off - 1 - ${#y4m_header} - 1))
  frame=$((rel / y4m_frame))
  at=$((rel % y4m_frame - 6))
  if [ "$at" -lt 0 ]; then echo "frame $frame's FRAME line differs"; return; fi
  if [ "$at" -ge "$luma" ]; then
    at=$((at - luma)) plane=1 pw=$y4m_chroma_width
    if [ "$at" -ge "$chroma" ]; then at=$((at - chroma)) plane=2; fi
  fi
  at=$((at / s))
  echo "first difference in frame $frame, plane ${names[plane]}, row $((at / pw)), column $((at % pw))"
}

# A deep 4:4:4 row writes tens of megabytes, the whole table gigabytes: a row's frames
# go once it is recorded (its scripts stay), unless OMBREL_SUITE_KEEP_FRAMES=1.
drop_frames() { # dir
  [ "${OMBREL_SUITE_KEEP_FRAMES:-0}" = 1 ] || rm -f "$1"/*.y4m
}

# One result line per check: results/<group> <id> holds "ok" or the reason it failed
# (the tables share some ids).
record() { # id message(empty = ok)
  local id="$group $1${id_suffix:-}" why=$2
  if [ -z "$why" ]; then echo "ok" >"$work/results/$id"; else printf '%s\n' "$why" >"$work/results/$id"; fi
}

run_client() { # dir script out err; a failure leaves its reason in $client_failure
  local rc=0
  (cd "$1" && exec timeout --kill-after=10 "$client_limit" "${client[@]}" "$2" >"$3" 2>"$4") || rc=$?
  client_failure=''
  [ "$rc" -eq 0 ] && return 0
  if [ "$rc" -eq 124 ] || [ "$rc" -eq 137 ]; then
    client_failure="the host did not end within $client_limit s (hung; output so far: $(stat -c %s "$1/$3") bytes): $(tail -c 800 "$1/$4")"
    return 1
  fi
  client_failure="the host failed (exit status $rc$([ "$rc" -gt 128 ] && echo ", signal $((rc - 128))")): $(tail -c 800 "$1/$4")"
  return 1
}

# filters: host alone, host under Prefetch(4), ombrel on the sources.
filter_row() {
  local id=$1 call=$2 d="$work/filters/$format/$1" why
  mkdir -p "$d"
  host_script "$call" >"$d/host.avs"
  host_script "$call" '' 'Prefetch(4)'$'\n' >"$d/prefetch.avs"
  ombrel_script "$call" >"$d/ombrel.om"
  # The host runs even when ombrel fails: its own failure is the one to report first.
  local ombrel_failure=''
  "$ombrel" render "$d/ombrel.om" -o "$d/ombrel.y4m" --threads 1 "${ombrel_interface[@]}" 2>"$d/ombrel.err" ||
    ombrel_failure="ombrel failed: $(head -c 600 "$d/ombrel.err")"
  local runs=(host)
  [ "$prefetch" -eq 1 ] && runs+=(prefetch)
  for run in "${runs[@]}"; do
    why=''
    if ! run_client "$d" "$run.avs" "$run.y4m" "$run.err"; then
      why=$client_failure
    elif [ -n "$ombrel_failure" ]; then
      why=$ombrel_failure
    elif ! cmp -s "$d/$run.y4m" "$d/ombrel.y4m"; then
      why="differs from ombrel: $(describe_difference "$d/$run.y4m" "$d/ombrel.y4m")"
    fi
    [ "$run" = host ] && record "$id" "$why" || record "$id (Prefetch 4)" "$why"
  done
  drop_frames "$d"
}

# The rows mtmodes runs: the first row of each filter, and the chain.
mt_rows() {
  table "$here/cases.txt" | awk -F' [|] ' '{ split($2, a, "("); f = a[1]; gsub(/ /, "", f);
      if (!(f in seen) || $1 ~ /^chain/) { seen[f] = 1; print } }'
}

mt_row() {
  local id=$1 call=$2 d="$work/mtmodes/$format/$1" modes='' name mode why
  mkdir -p "$d"
  ombrel_script "$call" >"$d/ombrel.om"
  "$ombrel" render "$d/ombrel.om" -o "$d/ombrel.y4m" --threads 1 2>"$d/ombrel.err" ||
    { record "$id" "ombrel failed: $(head -c 600 "$d/ombrel.err")"; return; }
  for mode in 1 2 3; do
    modes=''
    for name in $(grep -o 'om_[a-z]*' <<<"$call" | sort -u); do
      modes+="SetFilterMTMode(\"$name\", $mode)"$'\n'
    done
    host_script "$call" "$modes" 'Prefetch(4)'$'\n' >"$d/mode$mode.avs"
    why=''
    if ! run_client "$d" "mode$mode.avs" "mode$mode.y4m" "mode$mode.err"; then
      why=$client_failure
    elif ! cmp -s "$d/mode$mode.y4m" "$d/ombrel.y4m"; then
      why="differs from ombrel: $(describe_difference "$d/mode$mode.y4m" "$d/ombrel.y4m")"
    fi
    record "$id (MT mode $mode)" "$why"
  done
  drop_frames "$d"
}

# properties: each source's frames carry "om_clip" (the source's place in sources.txt)
# and "om_frame" (the frame number); the row's output must carry the first clip's, of
# the frame asked for, at the first, second and last frame.
property_row() {
  local id=$1 call=$2 d="$work/properties/$format/$1" name i=0 first='' marks='' why=''
  mkdir -p "$d"
  # The first clip of a call is the first source it names.
  for name in $(grep -oE '[A-Za-z_][A-Za-z0-9_]*' <<<"$call"); do
    [[ " ${source_names[*]} " == *" $name "* ]] && { first=$name; break; }
  done
  for name in "${source_names[@]}"; do
    i=$((i + 1))
    [ "$name" = "$first" ] && first=$i
    marks+="$name = ScriptClip($name, \"\"\"propSet(\"om_clip\", $i).propSet(\"om_frame\", current_frame)\"\"\")"$'\n'
  done
  {
    printf '%s("%s")\n%s%s' "$load" "$plugin" "$prelude" "$marks"
    cat <<EOF
function om_check_props(clip r, int first, int n) {
  c = propGetInt(r, "om_clip", offset=n)
  f = propGetInt(r, "om_frame", offset=n)
  Assert(c == first && f == n, "frame " + String(n) + " carries om_clip " + String(c) + " and om_frame " + String(f) + ", not " + String(first) + " and " + String(n))
  return r
}
r = $call
om_check_props(r, $first, 0)
om_check_props(r, $first, 1)
om_check_props(r, $first, FrameCount(r) - 1)
$(exported r)
EOF
  } >"$d/props.avs"
  run_client "$d" props.avs props.y4m props.err || why=$client_failure
  record "$id" "$why"
  drop_frames "$d"
}

# errors: the host's script error names our message, as ombrel does.
error_row() {
  local id=$1 where=$2 call=$3 message=$4 d="$work/errors/$1" first why=''
  [[ $where == c || $where == avs25 ]] && [ "$where" != "$binding" ] && return
  mkdir -p "$d"
  host_script "$call" >"$d/$id.avs"
  if run_client "$d" "$id.avs" out.y4m err.txt; then
    why="the host accepted the call"
  else
    # The client prints "<script>: <host message>" and the host ends its message with
    # "(<script>, line N)"; the filters' diagnostics may come before.
    local suffix="$id.avs: $message" line found=''
    while IFS= read -r line; do
      if [ -n "$found" ]; then found=$line; break; fi
      [ "${line: -${#suffix}}" = "$suffix" ] && found=yes
    done <"$d/err.txt"
    if [ -z "$found" ]; then
      why="the host reported '$(tail -c 600 "$d/err.txt")', expected a line ending in '$suffix'"
    elif ! [[ $found =~ ^\($id\.avs,\ line\ [0-9]+ ]]; then
      why="the host's message is not followed by its script position: '$(tail -c 600 "$d/err.txt")'"
    fi
  fi
  if [ -z "$why" ] && [ "$where" = both ]; then
    ombrel_script "$call" >"$d/ombrel.om"
    if "$ombrel" render "$d/ombrel.om" -o "$d/ombrel.y4m" 2>"$d/ombrel.err"; then
      why="ombrel accepted the call"
    elif ! grep -qF -- ": $message" "$d/ombrel.err"; then
      why="ombrel reported '$(head -c 600 "$d/ombrel.err")', expected '...: $message'"
    fi
  fi
  record "$id" "$why"
}

# lifetime: filters built and dropped by the hundred; every filter of the plugin, and
# chains whose clips are 2.5 filters themselves, under each MT mode.
lifetime_group() {
  local d="$work/lifetime" mode why
  mkdir -p "$d"
  for mode in 0 1 2 3; do
    local before='' after=''
    if [ "$mode" -ne 0 ]; then
      before="SetFilterMTMode(\"DEFAULT_MT_MODE\", $mode)"$'\n'
      after='Prefetch(4)'$'\n'
    fi
    host_script "$(cat "$here/lifetime.avs")" "$before" "$after" >"$d/mode$mode.avs"
    why=''
    if ! run_client "$d" "mode$mode.avs" "mode$mode.y4m" "mode$mode.err"; then
      why=$client_failure
    elif [ "$(frame_count "$d/mode$mode.y4m")" != 24 ]; then
      why="expected 24 frames, got $(frame_count "$d/mode$mode.y4m")"
    fi
    if [ "$mode" -eq 0 ]; then record "build and drop" "$why"
    else record "build and drop (default MT mode $mode, Prefetch 4)" "$why"; fi
  done
}

# x264: a lossless encode through the avs demuxer decodes to the client's frames.
x264_group() {
  local d="$work/x264" run why call
  [ ${#x264[@]} -gt 0 ] || die "group x264 needs --x264"
  mkdir -p "$d"
  call='om_merge(cut, cut.om_edge("sobel", 8, 40, U=3, V=3).om_expand(U=3, V=3), cut.om_motion(U=3, V=3), U=3, V=3)'
  for run in alone prefetch; do
    local after=''
    [ "$run" = prefetch ] && after='Prefetch(4)'$'\n'
    host_script "$call" '' "$after" >"$d/$run.avs"
    why=''
    if ! run_client "$d" "$run.avs" "$run.y4m" "$run.err"; then
      why=$client_failure
    elif ! (cd "$d" && "${x264[@]}" --demuxer avs --qp 0 --quiet -o "$run.mkv" "$run.avs" 2>"$run.x264.err"); then
      why="x264 failed: $(tail -c 600 "$d/$run.x264.err")"
    elif ! "${ffmpeg[@]}" -v error -y -i "$d/$run.mkv" -f rawvideo -pix_fmt yuv420p "$d/$run.x264.yuv" 2>"$d/$run.ffmpeg.err" ||
         ! "${ffmpeg[@]}" -v error -y -i "$d/$run.y4m" -f rawvideo "$d/$run.client.yuv" 2>>"$d/$run.ffmpeg.err"; then
      why="ffmpeg failed: $(head -c 600 "$d/$run.ffmpeg.err")"
    elif [ ! -s "$d/$run.client.yuv" ] || ! cmp -s "$d/$run.x264.yuv" "$d/$run.client.yuv"; then
      why="the decoded encode differs from the client's frames ($(wc -c <"$d/$run.x264.yuv") and $(wc -c <"$d/$run.client.yuv") bytes)"
    fi
    record "lossless x264 ($run)" "$why"
  done
}

# Rows run a few at a time; each writes its own results file.
run_rows() { # function table-file fields
  local fn=$1 file=$2 n=$3 line running=0
  while IFS= read -r line; do
    split_row "$line" "$n"
    if [ -n "$only" ] && ! [[ ${fields[0]} =~ $only ]]; then continue; fi
    "$fn" "${fields[@]}" &
    running=$((running + 1))
    if [ "$running" -ge "$jobs" ]; then wait -n; running=$((running - 1)); fi
  done < <([ "$file" = - ] && cat || table "$file")
  wait
}

for group in "${groups[@]}"; do
  case $group in
    filters|properties)
      for f in "${run_formats[@]}"; do
        use_format "$f"
        write_sources
        if [ "$group" = properties ]; then mt_rows | run_rows property_row - 2
        else run_rows filter_row "$here/cases.txt" 2; fi
        # The sources stay only where a row failed (its scripts read them).
        [ "$f" = YV12 ] || grep -lvx ok "$work/results/"*"[$f]" >/dev/null 2>&1 || rm -f "$src_dir"/*.y4m "$src_dir/written"
      done ;;
    mtmodes|errors|lifetime|x264)
      use_format YV12
      write_sources
      case $group in
        mtmodes) mt_rows | run_rows mt_row - 2 ;;
        errors) run_rows error_row "$here/errors.txt" 4 ;;
        lifetime) lifetime_group ;;
        x264) x264_group ;;
      esac ;;
    *) die "unknown group '$group' (filters, mtmodes, properties, errors, lifetime, x264)" ;;
  esac
done

passed=0 failed=0
declare -A fmt_passed fmt_total
for f in "$work/results"/*; do
  [ -e "$f" ] || continue
  name=$(basename "$f") fmt=YV12
  [[ $name =~ \[([A-Z0-9]+)\]$ ]] && fmt=${BASH_REMATCH[1]}
  fmt_total[$fmt]=$((${fmt_total[$fmt]:-0} + 1))
  if [ "$(cat "$f")" = ok ]; then
    passed=$((passed + 1)) fmt_passed[$fmt]=$((${fmt_passed[$fmt]:-0} + 1))
  else
    failed=$((failed + 1))
    echo "FAIL $name: $(cat "$f")"
  fi
done
if [ ${#run_formats[@]} -gt 1 ]; then
  line='passed per format:'
  for f in "${fmt_names[@]}"; do
    [ -n "${fmt_total[$f]:-}" ] && line+=" $f ${fmt_passed[$f]:-0}/${fmt_total[$f]},"
  done
  [ "$line" = 'passed per format:' ] || echo "${line%,}"
fi
echo "realhost ${groups[*]}: $passed passed, $failed failed"
[ "$failed" -eq 0 ] && [ "$passed" -gt 0 ]
