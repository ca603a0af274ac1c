#!/usr/bin/env bash
# The integration suite's rows through the plugin's C binding, hosted by ombrel: every
# row of cases.txt gives the same bytes as through the 2.5 binding, on one thread and on
# four; every row of errors.txt that ombrel can run fails with the same message.
#
# Usage: rows.sh OMBREL WORK
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
tables=$here/../realhost
ombrel=$1 work=$2
rm -rf "$work" && mkdir -p "$work" || exit 2

table() { sed -e '/^[[:space:]]*#/d' -e '/^[[:space:]]*$/d' "$1"; }
trim() { local f=$1; f=${f#"${f%%[![:space:]]*}"}; printf '%s' "${f%"${f##*[![:space:]]}"}"; }
prelude=$(sed -e '/^#/d' "$here/sources.om")

# id call -> a line for each check that failed
case_row() {
  local id=$1 call=$2 d="$work/cases/$1"
  mkdir -p "$d"
  printf '%s\n%s\n' "$prelude" "$call" >"$d/s.om"
  "$ombrel" render "$d/s.om" -o "$d/cpp.y4m" --threads 1 --plugin-interface 2.5 2>"$d/cpp.err" ||
    { echo "FAIL $id: the 2.5 binding failed: $(head -c 400 "$d/cpp.err")"; return; }
  for threads in 1 4; do
    if ! "$ombrel" render "$d/s.om" -o "$d/c$threads.y4m" --threads $threads --plugin-interface c 2>"$d/c$threads.err"; then
      echo "FAIL $id ($threads threads): the C binding failed: $(head -c 400 "$d/c$threads.err")"
    elif ! cmp -s "$d/cpp.y4m" "$d/c$threads.y4m"; then
      echo "FAIL $id ($threads threads): the C binding's bytes differ: $(cmp "$d/cpp.y4m" "$d/c$threads.y4m" 2>&1)"
    fi
  done
}

error_row() {
  local id=$1 message=$2 call=$3 d="$work/errors/$1" interface
  mkdir -p "$d"
  printf '%s\n%s\n' "$prelude" "$call" >"$d/s.om"
  for interface in 2.5 c; do
    if "$ombrel" render "$d/s.om" -o "$d/out.y4m" --plugin-interface $interface 2>"$d/$interface.err"; then
      echo "FAIL $id: the $interface binding accepted the call"
    elif ! grep -qF -- ": $message" "$d/$interface.err"; then
      echo "FAIL $id: the $interface binding reported '$(head -c 400 "$d/$interface.err")', expected '...: $message'"
    fi
  done
}

results=$work/results
{
  while IFS= read -r line; do
    id=$(trim "${line%% | *}") call=$(trim "${line#* | }")
    case_row "$id" "$call" &
    [ "$(jobs -rp | wc -l)" -ge 4 ] && wait -n
  done < <(table "$tables/cases.txt")
  while IFS= read -r line; do
    IFS='|' read -r id where call message <<<"$line"
    [ "$(trim "$where")" = both ] || continue
    # The message is the rest of the line after the third separator.
    message=${line#*|*|*| }
    error_row "$(trim "$id")" "$message" "$(trim "$call")" &
    [ "$(jobs -rp | wc -l)" -ge 4 ] && wait -n
  done < <(table "$tables/errors.txt")
  wait
} >"$results"

cases=$(table "$tables/cases.txt" | wc -l)
errors=$(table "$tables/errors.txt" | grep -c ' | both | ')
if [ -s "$results" ]; then
  cat "$results"
  echo "C binding: $(wc -l <"$results") checks failed ($cases rows, $errors error rows)"
  exit 1
fi
echo "C binding: $cases rows the same bytes on 1 and 4 threads, $errors error rows the same messages"
