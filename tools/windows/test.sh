#!/usr/bin/env bash
# The Windows proof, run under wine: om_ombrel.dll cross-built for 64-bit and 32-bit,
# its exports and imports, exceptions crossing the DLL boundary, and the integration
# suite of tests/realhost run inside AviSynth+ cross-built with MinGW-w64 (by
# tools/avisynth.sh, cached by the archive's checksum), compared with ombrel on Linux.
#
# Usage: tools/windows/test.sh --ombrel PATH [--jobs N] [--quick]
#   --ombrel PATH   the Linux ombrel program the suite compares with (with its plugin)
#   --jobs N        parallel compile jobs and suite rows (default 4)
#   --quick         the 32-bit host only when its AviSynth+ build is cached already, and
#                   there only the errors group and a few filter rows (a fresh build
#                   costs about 8 CPU-minutes; the 64-bit host always runs the whole suite)
# Skips (exit 0, one line saying why) when the MinGW-w64 compilers or wine are missing;
# tools/install-deps.sh installs them. Prints "windows: N passed, N failed" last.
set -uo pipefail
cd "$(dirname "$0")/../.."
repo=$PWD

ombrel='' jobs=4 quick=0
die() { echo "windows/test.sh: $*" >&2; exit 2; }
while [ $# -gt 0 ]; do
  case $1 in
    --ombrel) [ $# -ge 2 ] || die "--ombrel needs a path"; ombrel=$2; shift 2 ;;
    --jobs) [ $# -ge 2 ] || die "--jobs needs a number"; jobs=$2; shift 2 ;;
    --quick) quick=1; shift ;;
    *) die "unknown option '$1' (accepted: --ombrel PATH, --jobs N, --quick)" ;;
  esac
done
[ -n "$ombrel" ] || die "--ombrel is required"
ombrel=$(cd "$(dirname "$ombrel")" && pwd)/$(basename "$ombrel")

for tool in x86_64-w64-mingw32-g++-posix i686-w64-mingw32-g++-posix wine objdump; do
  command -v "$tool" >/dev/null || { echo "windows: skipped ($tool is not installed; tools/install-deps.sh installs it)"; exit 0; }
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

# The frame server and the client, cross-built; the suite run inside it.
suite=tests/realhost/run_suite.sh
archive=${OMBREL_AVISYNTH_ARCHIVE:-$repo/../shared/third_party/avisynthplus-3.7.5.tar.xz}
archive_args=()
[ -f "$archive" ] && archive_args=(--archive "$archive")

run_host() { # target groups...
  local t=$1; shift
  local prefix dir client_flags=() summary dll
  if [ "$t" = x86 ] && [ "$quick" -eq 1 ]; then
    # The prefix tools/avisynth.sh names after the archive's checksum.
    prefix=$cache/avisynthplus-$(sha256sum "$archive" 2>/dev/null | cut -c1-16)-mingw-x86
    if [ ! -f "$prefix/.complete" ]; then
      echo "windows: 32-bit AviSynth+ is not built yet (tools/windows/test.sh without --quick builds it): 32-bit host runs skipped"
      return
    fi
  else
    prefix=$(tools/avisynth.sh "${archive_args[@]}" --jobs "$jobs" --toolchain "cmake/toolchain-${triple[$t]}.cmake" \
      --suffix "mingw-$t") || { result "$t: AviSynth+ cross build" 1; return; }
  fi
  dir=build/windows-$t/host
  rm -rf "$dir" && mkdir -p "$dir"
  # AviSynth.dll with the MinGW runtime DLLs it needs beside it, as its users have them.
  cp "$prefix"/bin/AviSynth.dll "$dir/"
  for dll in libstdc++-6.dll libgcc_s_seh-1.dll libgcc_s_dw2-1.dll; do
    dll=$("${triple[$t]}-g++-posix" -print-file-name="$dll")
    [ -f "$dll" ] && cp "$dll" "$dir/"
  done
  cp "/usr/${triple[$t]}/lib/libwinpthread-1.dll" "$dir/"
  # The 32-bit C interface of a GCC-built core uses the C calling convention, and so
  # does the DLL made for it.
  local shipped=$t
  [ "$t" = x86 ] && client_flags=(-DOMC_PLAIN_CONVENTION) shipped=x86-gcc
  "${triple[$t]}-gcc-posix" -O2 -std=c11 -static "${client_flags[@]}" -I. \
    -o "$dir/avs_y4m.exe" tests/realhost/avs_y4m.c ||
    { result "$t: client cross build" 1; return; }
  # Wine's drive Z: is the Linux root.
  local plugin=$repo/build/windows/$shipped/om_ombrel.dll
  plugin="Z:${plugin//\//\\}"
  "$suite" --client "wine $repo/$dir/avs_y4m.exe" --ombrel "$ombrel" --plugin "$plugin" \
    --work "$repo/$dir/suite" --jobs "$jobs" "$@" >"$dir/suite.log" 2>&1
  summary=$(tail -n 1 "$dir/suite.log")
  grep '^FAIL' "$dir/suite.log" | sed "s/^FAIL /FAIL: $t host: /"
  local p f
  p=$(sed -n 's/.*: \([0-9]*\) passed, \([0-9]*\) failed$/\1/p' <<<"$summary")
  f=$(sed -n 's/.*: \([0-9]*\) passed, \([0-9]*\) failed$/\2/p' <<<"$summary")
  if [ -z "$p" ]; then
    result "$t: integration suite in AviSynth+ under wine" 1 "$(tail -n 5 "$dir/suite.log" | tr '\n' ' ')"
    return
  fi
  echo "$t host: $summary"
  passed=$((passed + p)) failed=$((failed + f))
}

if [ -x "$suite" ] && [ -f tests/realhost/avs_y4m.c ]; then
  start=$SECONDS
  run_host x64 filters errors mtmodes lifetime
  echo "windows: 64-bit host suite in $((SECONDS - start)) s" >&2
  start=$SECONDS
  if [ ${#targets[@]} -eq 1 ]; then
    :
  elif [ "$quick" -eq 1 ]; then
    run_host x86 errors
    # A few rows, and those whose optimised variants' rule differs from the plain one
    # (run in plain code in the 32-bit DLL).
    run_host x86 filters --only '^(invert_all|merge_all|conv_default|logic_andn|edge_rule|motion_rule|chain)$'
  else
    run_host x86 filters errors mtmodes lifetime
  fi
  echo "windows: 32-bit host suite in $((SECONDS - start)) s" >&2
else
  echo "windows: the integration suite ($suite) is not in this tree; host runs skipped"
fi

# Hosts built with Microsoft's compiler, handed over as their DLL by path: AviSynth+
# 64-bit ($OMBREL_WINE_MSVC_X64) and classic AviSynth 2.6 ($OMBREL_WINE_CLASSIC_X86, with
# what it needs beside it). Classic has no Expr, Prefetch, MT modes or for loops, and no
# formats above 8 bits: its own sources, LoadCPlugin, and the rows it can run.
run_dll_host() { # name target shipped-dll-folder host-dll [suite options] groups...
  local name=$1 t=$2 shipped=$3 host=$4; shift 4
  local dir=build/windows-$t/$name client_flags=()
  rm -rf "$dir" && mkdir -p "$dir"
  "${triple[$t]}-gcc-posix" -O2 -std=c11 -static -I. -o "$dir/avs_y4m.exe" tests/realhost/avs_y4m.c ||
    { result "$name: client cross build" 1; return; }
  local hostdir winhost plugin=$repo/build/windows/$shipped/om_ombrel.dll
  hostdir=$(cd "$(dirname "$host")" && pwd)
  winhost="Z:$hostdir/$(basename "$host")"
  WINEPATH="Z:$hostdir" "$suite" --client "wine $repo/$dir/avs_y4m.exe --host $winhost" --ombrel "$ombrel" \
    --plugin "Z:$plugin" --work "$repo/$dir/suite" --jobs "$jobs" "$@" >"$dir/suite.log" 2>&1
  local summary p f
  summary=$(tail -n 1 "$dir/suite.log")
  grep '^FAIL' "$dir/suite.log" | sed "s/^FAIL /FAIL: $name: /"
  p=$(sed -n 's/.*: \([0-9]*\) passed, \([0-9]*\) failed$/\1/p' <<<"$summary")
  f=$(sed -n 's/.*: \([0-9]*\) passed, \([0-9]*\) failed$/\2/p' <<<"$summary")
  if [ -z "$p" ]; then
    result "$name: integration suite under wine" 1 "$(tail -n 5 "$dir/suite.log" | tr '\n' ' ')"
    return
  fi
  echo "$name: $summary"
  passed=$((passed + p)) failed=$((failed + f))
}
if [ -n "${OMBREL_WINE_MSVC_X64:-}" ]; then
  run_dll_host msvc-x64 x64 x64 "$OMBREL_WINE_MSVC_X64" filters errors mtmodes lifetime
else
  echo "windows: OMBREL_WINE_MSVC_X64 not given (a Microsoft-built AviSynth+ DLL, 64-bit): skipped"
fi
if [ -n "${OMBREL_WINE_CLASSIC_X86:-}" ] && [[ " ${targets[*]} " == *" x86 "* ]]; then
  run_dll_host classic-x86 x86 x86 "$OMBREL_WINE_CLASSIC_X86" --load LoadCPlugin \
    --sources tests/realhost/sources-classic.txt --no-prefetch \
    --only '^(invert|binarize|logic|merge|conv|lut|edge|motion|hyst|expand|inpand|inflate|deflate|chain|second|third|yuy2|yv16)' \
    filters errors
else
  echo "windows: OMBREL_WINE_CLASSIC_X86 not given (classic AviSynth 2.6's avisynth.dll, 32-bit), or no wine32: skipped"
fi

echo "windows: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
