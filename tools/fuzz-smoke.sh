#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each over its corpus for a bounded
# time. What a run finds stays in build/fuzz/found/<name>/ (the committed seeds are not
# touched); an input that fails a check or trips a sanitizer is kept in
# build/fuzz/crashes/ and fails the script.
#
#   tools/fuzz-smoke.sh [--build DIR] [seconds per target, default 10] [target ...]
#
# --build DIR uses a build folder already configured with clang and -DOMBREL_FUZZ=ON (the
# test command's sanitizer build) instead of configuring build/fuzz.
set -euo pipefail
cd "$(dirname "$0")/.."

dir=build/fuzz
configure=1
if [ "${1:-}" = --build ]; then
  [ $# -ge 2 ] || { echo "fuzz-smoke.sh: --build needs a folder" >&2; exit 2; }
  dir=$2 configure=0
  shift 2
  grep -q '^OMBREL_FUZZ:BOOL=ON' "$dir/CMakeCache.txt" 2>/dev/null ||
    { echo "fuzz-smoke.sh: $dir is not a build folder configured with -DOMBREL_FUZZ=ON" >&2; exit 2; }
fi
seconds=${1:-10}
shift || true
if [ "$configure" -eq 1 ]; then
  CC=clang CXX=clang++ cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DOMBREL_FUZZ=ON -DOMBREL_TESTS=OFF -DOMBREL_BENCH=OFF >/dev/null
fi

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for f in fuzz/*_fuzz.cpp; do
    name=$(basename "$f" _fuzz.cpp)
    targets+=("$name")
  done
fi
cmake --build "$dir" -j "$(nproc)" --target "${targets[@]/#/fuzz_}"

mkdir -p "$dir/crashes"
# Each target runs in one process: as many run at once as there are cores, so the wall
# time is seconds x targets / cores while every target still gets its full time.
fuzz_one() { # name -> exit status of its run
  local name=$1 dict=()
  mkdir -p "$dir/found/$name"
  [ -f "fuzz/$name.dict" ] && dict=(-dict="fuzz/$name.dict")
  "$dir/fuzz/fuzz_$name" "${dict[@]}" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2560 \
    -print_final_stats=1 -artifact_prefix="$dir/crashes/$name-" \
    "$dir/found/$name" "fuzz/corpus/$name" >"$dir/fuzz_$name.log" 2>&1
}
declare -A running=()
failed=()
finish() { # pid name status
  if [ "$3" -eq 0 ]; then
    grep -E "^stat::number_of_executed_units" "$dir/fuzz_$2.log" | sed "s/^/fuzz_$2: /" >&2 || true
  else
    grep -E "fuzz check failed|ERROR|SUMMARY|Test unit written" "$dir/fuzz_$2.log" >&2 || tail -20 "$dir/fuzz_$2.log" >&2
    failed+=("$2")
  fi
}
at_once=$(nproc)
for name in "${targets[@]}"; do
  if [ ${#running[@]} -ge "$at_once" ]; then
    # The next target starts as soon as one of those running ends.
    status=0
    wait -n -p ended "${!running[@]}" || status=$?
    finish "$ended" "${running[$ended]}" "$status"
    unset "running[$ended]"
  fi
  echo "== fuzz_$name: ${seconds}s" >&2
  fuzz_one "$name" &
  running[$!]=$name
done
for pid in "${!running[@]}"; do
  status=0
  wait "$pid" || status=$?
  finish "$pid" "${running[$pid]}" "$status"
done
if [ ${#failed[@]} -ne 0 ]; then
  echo "fuzzing found faults in: ${failed[*]} (inputs in $dir/crashes/, replay one with $dir/fuzz/fuzz_NAME FILE)" >&2
  exit 1
fi
echo "fuzzing: ${#targets[@]} targets ran ${seconds}s each without a fault" >&2
