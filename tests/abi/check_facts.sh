#!/usr/bin/env bash
# Compares what the layout probe over host/ prints with the x86-64 Linux column of the
# fact table, and fails, naming each fact that differs or is missing on either side.
# Usage: check_facts.sh FACTS_FILE PROBE
set -euo pipefail
[ $# -eq 2 ] || { echo "usage: check_facts.sh FACTS_FILE PROBE" >&2; exit 2; }
expected=$(awk -F'|' '!/^[[:space:]]*(#|$)/ {
    name = $1; value = $2
    gsub(/^[ \t]+|[ \t]+$/, "", name); gsub(/^[ \t]+|[ \t]+$/, "", value); gsub(/[ \t]+/, " ", value)
    if (value != "-") print name " " value
  }' "$1" | sort)
[ -n "$expected" ] || { echo "no facts read from $1" >&2; exit 2; }
actual=$("$2" | sort)
if [ "$expected" != "$actual" ]; then
  echo "host/ differs from the host's interface (< the table, > host/):"
  diff <(echo "$expected") <(echo "$actual") || true
  exit 1
fi
echo "abi facts: $(grep -c . <<<"$expected") facts of the table hold for host/"
