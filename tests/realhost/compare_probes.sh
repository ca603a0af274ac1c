#!/usr/bin/env bash
# Runs the two layout probes and fails, showing the lines that differ, when the
# plugin's declarations of the host interface drift from the host's.
set -euo pipefail
host=$("$1") ours=$("$2")
if [ "$host" != "$ours" ]; then
  echo "the plugin's host/ declarations differ from the host's installed header:"
  diff <(echo "$host") <(echo "$ours") || true
  exit 1
fi
echo "abi layout: $(grep -c . <<<"$host") facts compared"
