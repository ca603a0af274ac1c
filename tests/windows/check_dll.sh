#!/usr/bin/env bash
# Checks what a Windows DLL exports and imports, from its PE headers (objdump -p):
# the export table must hold exactly the given names, and every imported DLL must be
# one of the allowed ones.
# Usage: check_dll.sh DLL "EXPORT..." "ALLOWED-IMPORT..."
set -euo pipefail
dll=$1 want_exports=$2 allowed_imports=$3

headers=$(objdump -p "$dll")
# Name rows of the export table: "\t[   0] AvisynthPluginInit2".
exports=$(sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/p' <<<"$headers" |
  sed -n 's/^[[:space:]]*\[ *[0-9]*\] \(.*\)$/\1/p' | sort | tr '\n' ' ')
imports=$(sed -n 's/^[[:space:]]*DLL Name: //p' <<<"$headers" | sort -u)

status=0
want=$(tr ' ' '\n' <<<"$want_exports" | sed '/^$/d' | sort | tr '\n' ' ')
if [ "$exports" != "$want" ]; then
  echo "$dll exports '$exports', expected exactly '$want'"
  status=1
fi
for i in $imports; do
  if ! grep -qixF "$i" <(tr ' ' '\n' <<<"$allowed_imports"); then
    echo "$dll imports $i, which is not shipped with it (allowed: $allowed_imports)"
    status=1
  fi
done
exit $status
