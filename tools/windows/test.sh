#!/usr/bin/env bash
# The Windows proof, run under wine: the three om_ombrel.dll files (x64, x86 and
# x86-gcc, all on the C interface), their exports and imports, exceptions crossing a DLL
# boundary, and, for every host the user names, the integration suite of tests/realhost
# run inside that host, compared with ombrel on Linux.
#
# Usage: tools/windows/test.sh --ombrel PATH [--jobs N] [--quick] [--formats LIST]
#                              [--avisynth-x64 PREFIX] [--avisynth-x86 PREFIX]
#   --ombrel PATH          the Linux ombrel program the suite compares with (with its plugin)
#   --jobs N               parallel compile jobs and suite rows (default 4)
#   --quick                on the 32-bit hosts only the errors group and a few filter rows
#   --formats LIST         the filter rows also at these formats of tests/realhost/formats.txt
#                          (commas, or "all"; default none: 8-bit 4:2:0 only); not in
#                          classic 2.6, which has none of the deep ones
#   --avisynth-x64 PREFIX  an AviSynth+ built with MinGW-w64 for 64-bit Windows (or
#                          $OMBREL_WINE_AVISYNTH_X64): its bin/AviSynth.dll
#   --avisynth-x86 PREFIX  the same for 32-bit Windows (or $OMBREL_WINE_AVISYNTH_X86)
#   --msvc-x64 DLL         the AviSynth.dll of an AviSynth+ built with Microsoft's
#                          compiler, 64-bit (or $OMBREL_WINE_MSVC_X64)
#   --classic-x86 DLL      classic AviSynth 2.6's avisynth.dll, with what it needs beside
#                          it (devil.dll) (or $OMBREL_WINE_CLASSIC_X86)
# A host not given is skipped. Skips everything (exit 0, saying why) when the MinGW-w64
# compilers or wine are missing; tools/install-deps.sh installs them. Prints one
# "host suite: ..." line per host (ran or skipped, and why), then
# "windows: N passed, N failed" last.
set -uo pipefail
caller=$PWD
cd "$(dirname "$0")/../.."
repo=$PWD

ombrel='' jobs=4 quick=0 formats=''
# The hosts the suite can run in, one row each: "name|kind|target|variable|what it is".
# The kind names the function (host_<kind>) that sets the host up and runs the suite;
# the variable (or the option named after it) gives the host's path.
hosts=(
  "wine x64 AviSynth+ (MinGW)|mingw_avsplus|x64|OMBREL_WINE_AVISYNTH_X64|an AviSynth+ prefix cross-built with MinGW-w64"
  "wine x86 AviSynth+ (MinGW)|mingw_avsplus|x86|OMBREL_WINE_AVISYNTH_X86|an AviSynth+ prefix cross-built with MinGW-w64"
  "wine x64 AviSynth+ (Microsoft-built)|dll_host|x64|OMBREL_WINE_MSVC_X64|the AviSynth.dll of an AviSynth+ built with Microsoft's compiler"
  "wine x86 classic AviSynth 2.6|dll_host|x86|OMBREL_WINE_CLASSIC_X86|classic AviSynth 2.6's avisynth.dll (devil.dll beside it)"
)
die() { echo "windows/test.sh: $*" >&2; exit 2; }
while [ $# -gt 0 ]; do
  case $1 in
    --ombrel) [ $# -ge 2 ] || die "--ombrel needs a path"; ombrel=$2; shift 2 ;;
    --jobs) [ $# -ge 2 ] || die "--jobs needs a number"; jobs=$2; shift 2 ;;
    --quick) quick=1; shift ;;
    --formats) [ $# -ge 2 ] || die "--formats needs a list"; formats=$2; shift 2 ;;
    --avisynth-x64) [ $# -ge 2 ] || die "--avisynth-x64 needs a prefix"; export OMBREL_WINE_AVISYNTH_X64=$2; shift 2 ;;
    --avisynth-x86) [ $# -ge 2 ] || die "--avisynth-x86 needs a prefix"; export OMBREL_WINE_AVISYNTH_X86=$2; shift 2 ;;
    --msvc-x64) [ $# -ge 2 ] || die "--msvc-x64 needs a DLL"; export OMBREL_WINE_MSVC_X64=$2; shift 2 ;;
    --classic-x86) [ $# -ge 2 ] || die "--classic-x86 needs a DLL"; export OMBREL_WINE_CLASSIC_X86=$2; shift 2 ;;
    *) die "unknown option '$1' (accepted: --ombrel PATH, --jobs N, --quick, --formats LIST, --avisynth-x64 PREFIX, --avisynth-x86 PREFIX, --msvc-x64 DLL, --classic-x86 DLL)" ;;
  esac
done
[ -n "$ombrel" ] || die "--ombrel is required"
ombrel=$(cd "$(dirname "$ombrel")" && pwd)/$(basename "$ombrel")

host_line() { # host row, what happened
  echo "host suite: ${1%%|*}: $2"
}
skip_all() { # reason
  local h
  for h in "${hosts[@]}"; do host_line "$h" "skipped ($1)"; done
  echo "windows: skipped ($1)"
  exit 0
}
for tool in x86_64-w64-mingw32-g++-posix i686-w64-mingw32-g++-posix wine objdump; do
  command -v "$tool" >/dev/null || skip_all "$tool is not installed; tools/install-deps.sh installs it"
done

# 32-bit programs need Debian's wine32 (i386), which may be missing where 64-bit wine works.
targets=(x64)
if dpkg-query -W -f='${Status}' wine32:i386 2>/dev/null | grep -q "install ok installed"; then
  targets+=(x86)
else
  echo "windows: wine32 is not installed: 32-bit programs are not run (exports and layouts still checked)"
fi

cache=${OMBREL_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/ombrel}
mkdir -p "$cache"
# One prefix for every run (it takes 1.3 GB); concurrent runs share its wine server.
# It ends by itself a few seconds after the last program.
export WINEPREFIX=$cache/wine-prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# Made once, before any WINEPATH is set: a new prefix set up with the MinGW runtime
# folders on its path cannot load its own kernel32.dll.
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  wine cmd /c exit >/dev/null 2>&1 || die "wine could not set up its prefix in $WINEPREFIX"
fi

passed=0 failed=0
result() { # name status(0 = ok) [details]
  if [ "$2" -eq 0 ]; then
    passed=$((passed + 1)); echo "ok: $1"
  else
    failed=$((failed + 1)); echo "FAIL: $1${3:+: $3}"
  fi
}

start=$SECONDS
OMBREL_JOBS=$jobs tools/build-windows.sh x64 x86 x86-gcc >/dev/null || die "the cross build failed"
echo "windows: DLLs built in $((SECONDS - start)) s" >&2

# What ships: three DLLs, each alone, with the C entry points only.
out=$(tests/windows/check_dll.sh build/windows/x64/om_ombrel.dll "avisynth_c_plugin_init avisynth_c_plugin_init2" \
  "KERNEL32.dll msvcrt.dll")
result "x64 DLL exports only the C entry points and imports only system DLLs" $? "$out"
out=$(tests/windows/check_dll.sh build/windows/x86/om_ombrel.dll \
  "avisynth_c_plugin_init avisynth_c_plugin_init@4 _avisynth_c_plugin_init@4 avisynth_c_plugin_init2 avisynth_c_plugin_init2@4 _avisynth_c_plugin_init2@4" \
  "KERNEL32.dll msvcrt.dll")
result "x86 DLL (__stdcall) exports the C entry points under the names hosts look up, imports only system DLLs" $? "$out"
out=$(tests/windows/check_dll.sh build/windows/x86-gcc/om_ombrel.dll "avisynth_c_plugin_init avisynth_c_plugin_init2" \
  "KERNEL32.dll msvcrt.dll")
result "x86-gcc DLL exports only the C entry points and imports only system DLLs" $? "$out"

declare -A triple=([x64]=x86_64-w64-mingw32 [x86]=i686-w64-mingw32)
runtime_path() { # target -> WINEPATH with the MinGW runtime DLLs
  local t=${triple[$1]} gcc_dir
  gcc_dir=$(dirname "$("$t-g++-posix" -print-libgcc-file-name)")
  echo "Z:$gcc_dir;Z:/usr/$t/lib"
}

# Wine's helper processes keep inherited pipes open for as long as the wine server
# lives, so programs run under wine write to files, never into $(...).
for t in "${targets[@]}"; do
  log=build/windows-$t/unwind/run.log
  WINEPATH=$(runtime_path $t) wine "build/windows-$t/unwind/unwind_host.exe" \
    "build/windows-$t/unwind/unwind_plugin.dll" >"$log" 2>&1
  result "$t: exceptions cross the DLL boundary both ways (host with shared runtime)" $? "$(tr '\n' ' ' <"$log")"
done

# The suite inside the hosts the user names.
suite=tests/realhost/run_suite.sh

runtime_dlls() { # target dir: the MinGW runtime DLLs a MinGW-built program needs beside it
  local t=${triple[$1]} dll
  for dll in libstdc++-6.dll libgcc_s_seh-1.dll libgcc_s_dw2-1.dll; do
    dll=$("$t-g++-posix" -print-file-name="$dll")
    [ -f "$dll" ] && cp "$dll" "$2/"
  done
  cp "/usr/$t/lib/libwinpthread-1.dll" "$2/"
}

groups_for() { # name target -> "group... [options]" for each run of the suite
  if [[ $1 == *classic* ]]; then
    # Classic has no Expr, Prefetch, MT modes or for loops, and no formats above 8 bits:
    # its own sources, LoadCPlugin, and the rows it can run.
    echo "filters errors --load LoadCPlugin --sources tests/realhost/sources-classic.txt --no-prefetch" \
      "--only ^(invert|binarize|logic|merge|conv|lut|edge|motion|hyst|expand|inpand|inflate|deflate|chain|second_size|second_format|third_size|yuy2)"
  elif [ "$2" = x86 ] && [ "$quick" -eq 1 ]; then
    # A few rows, and those whose optimised variants' rule differs from the plain one
    # (run in plain code in the 32-bit DLL); the errors group in a run of its own.
    echo "errors"
    echo "filters --only ^(invert_all|merge_all|conv_default|logic_andn|edge_rule|motion_rule|chain)\$${formats:+ --formats $formats}"
  else
    # Frame properties came with AviSynth+ 3.6: the 3.4 host has none.
    local props=properties
    [[ $1 == *Microsoft-built* ]] && props=''
    echo "filters errors mtmodes lifetime $props${formats:+ --formats $formats}"
  fi
}

run_suite_in() { # name target dir client shipped -- one host's runs of the suite, counted
  local name=$1 t=$2 dir=$3 client=$4 shipped=$5 plugin run=0 p f total_p=0 total_f=0 summary args
  # Wine's drive Z: is the Linux root.
  plugin=$repo/build/windows/$shipped/om_ombrel.dll
  plugin="Z:${plugin//\//\\}"
  while read -r -a args; do
    run=$((run + 1))
    "$suite" --client "$client" --ombrel "$ombrel" --plugin "$plugin" \
      --work "$repo/$dir/suite-$run" --jobs "$jobs" "${args[@]}" >"$dir/suite-$run.log" 2>&1
    summary=$(tail -n 1 "$dir/suite-$run.log")
    grep '^FAIL' "$dir/suite-$run.log" | sed "s/^FAIL /FAIL: $name: /"
    p=$(sed -n 's/.*: \([0-9]*\) passed, \([0-9]*\) failed$/\1/p' <<<"$summary")
    f=$(sed -n 's/.*: \([0-9]*\) passed, \([0-9]*\) failed$/\2/p' <<<"$summary")
    if [ -z "$p" ]; then
      result "$name: integration suite (${args[*]})" 1 "$(tail -n 5 "$dir/suite-$run.log" | tr '\n' ' ')"
      total_f=$((total_f + 1))
      continue
    fi
    echo "$name: $summary"
    total_p=$((total_p + p)) total_f=$((total_f + f))
  done < <(groups_for "$name" "$t")
  passed=$((passed + total_p)) failed=$((failed + total_f))
  host_summaries+=("host suite: $name: ran, $total_p passed, $total_f failed")
}

host_mingw_avsplus() { # name target prefix
  local name=$1 t=$2 prefix=$3 dir client_flags=()
  local need
  [ -f "$prefix/bin/AviSynth.dll" ] || { result "$name: host prefix $prefix" 1 "it has no bin/AviSynth.dll"; return; }
  dir=build/windows-$t/host
  rm -rf "$dir" && mkdir -p "$dir"
  # AviSynth.dll with the MinGW runtime DLLs it needs beside it, as its users have them.
  cp "$prefix/bin/AviSynth.dll" "$dir/"
  runtime_dlls "$t" "$dir"
  # The 32-bit C interface of a GCC-built core uses the C calling convention, and so
  # does the DLL made for it. The client loads the host's DLL from its own folder.
  local shipped=$t
  [ "$t" = x86 ] && client_flags=(-DOMC_PLAIN_CONVENTION) shipped=x86-gcc
  "${triple[$t]}-gcc-posix" -O2 -std=c11 -static "${client_flags[@]}" -I. \
    -o "$dir/avs_y4m.exe" tests/realhost/avs_y4m.c ||
    { result "$name: client cross build" 1; return; }
  run_suite_in "$name" "$t" "$dir" "wine $repo/$dir/avs_y4m.exe --host AviSynth.dll" "$shipped"
}

host_dll_host() { # name target dll -- a host built with Microsoft's compiler, as its DLL
  local name=$1 t=$2 dll=$3 dir
  [ -f "$dll" ] || { result "$name: host DLL $dll" 1 "no such file"; return; }
  dir=build/windows-$t/${name//[^A-Za-z0-9.+-]/_}
  rm -rf "$dir" && mkdir -p "$dir"
  # The DLL with what sits beside it (classic 2.6 needs its devil.dll), beside the client.
  cp "$(dirname "$dll")"/*.dll "$dir/"
  "${triple[$t]}-gcc-posix" -O2 -std=c11 -static -I. -o "$dir/avs_y4m.exe" tests/realhost/avs_y4m.c ||
    { result "$name: client cross build" 1; return; }
  run_suite_in "$name" "$t" "$dir" "wine $repo/$dir/avs_y4m.exe --host $(basename "$dll")" "$t"
}

host_summaries=()
for h in "${hosts[@]}"; do
  IFS='|' read -r name kind t var what <<<"$h"
  path=${!var:-}
  if [ -z "$path" ]; then
    host_summaries+=("$(host_line "$h" "skipped (not given: set $var to $what)")")
  elif [[ " ${targets[*]} " != *" $t "* ]]; then
    host_summaries+=("$(host_line "$h" "skipped (wine32 is not installed)")")
  else
    start=$SECONDS before=${#host_summaries[@]}
    "host_$kind" "$name" "$t" "$(cd "$caller" && realpath -m -- "$path")"
    [ ${#host_summaries[@]} -gt "$before" ] ||
      host_summaries+=("$(host_line "$h" "FAILED before the suite ran (see the FAIL line above)")")
    echo "windows: $name in $((SECONDS - start)) s" >&2
  fi
done
printf '%s\n' "${host_summaries[@]}"
echo "windows: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
