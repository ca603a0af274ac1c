#!/usr/bin/env bash
# Runs tools/gallery.sh into a scratch folder and checks that it makes every picture
# the documents show, as a PNG of the size of the committed one.
# Usage: gallery_check.sh SOURCE-FOLDER BUILD-FOLDER
set -euo pipefail
source=$1
build=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

OMBREL_BUILD=$build "$source/tools/gallery.sh" "$scratch/out" >/dev/null

# Width and height from a PNG's header (the IHDR chunk right after the signature).
size() {
  local header
  header=$(od -An -tx1 -N24 "$1" | tr -d ' \n')
  [ "${header:0:16}" = 89504e470d0a1a0a ] || { echo "$1 is not a PNG" >&2; return 1; }
  echo "$((16#${header:32:8}))x$((16#${header:40:8}))"
}

failed=0
# preview.png is the browser test's screenshot of the preview page (tests/preview), not the gallery's.
shown=$(grep -oh 'images/[a-z-]*\.png' "$source/docs/gallery.md" "$source/README.md" | sed 's|images/||' | grep -vx preview.png | sort -u)
[ -n "$shown" ] || { echo "docs/gallery.md shows no pictures" >&2; exit 1; }
for name in $shown; do
  if [ ! -f "$scratch/out/$name" ]; then
    echo "tools/gallery.sh no longer makes $name" >&2
    failed=1
    continue
  fi
  made=$(size "$scratch/out/$name") || { failed=1; continue; }
  committed=$(size "$source/docs/images/$name") || { failed=1; continue; }
  if [ "$made" != "$committed" ]; then
    echo "$name is $made, the committed picture $committed: run tools/gallery.sh" >&2
    failed=1
  fi
done
[ "$failed" -eq 0 ] && echo "gallery: $(echo "$shown" | wc -l) pictures made"
exit "$failed"
