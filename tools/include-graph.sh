#!/usr/bin/env bash
# Prints which top folder includes which (with the number of #include lines) and
# fails when a folder includes one it sits below. The floors, lowest first, and what
# each may include are in docs/architecture.md; the table below is that rule.
# Usage: tools/include-graph.sh [--dot]   (--dot prints the graph for graphviz instead)
set -euo pipefail
cd "$(dirname "$0")/.."

# Folder -> the folders it may include besides itself; "*" for the programs on top.
declare -A may=(
    [base]=""
    [host]=""
    [kernels]="base"
    [expression]="base"
    [framework]="base host kernels"
    [filters]="base host kernels expression framework"
    [plugin]="base host kernels expression framework filters"
    [frameserver]="base host"
    [cli]="base host frameserver"
    [tools]="*"
    [bench]="*"
    [fuzz]="*"
    [tests]="*"
)

dot=false
[ "${1:-}" = "--dot" ] && dot=true

# "from to" for every quoted include of a file in another top folder of the tree.
edges=$(git ls-files --cached --others --exclude-standard -- '*.h' '*.cpp' |
    while read -r file; do
        from=${file%%/*}
        [ "$from" = "$file" ] && continue
        sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([a-z_]*\)\/.*/\1/p' "$file" |
            while read -r to; do [ "$to" != "$from" ] && echo "$from $to"; done
    done | sort | uniq -c | awk '{print $2, $3, $1}')

if $dot; then
    echo "digraph includes {"
    echo "  rankdir=BT; node [shape=box, fontname=\"Helvetica\"];"
    while read -r from to count; do
        [ -z "$from" ] && continue
        echo "  \"$from\" -> \"$to\" [label=\"$count\"];"
    done <<<"$edges"
    echo "}"
    exit 0
fi

upward=0
while read -r from to count; do
    [ -z "$from" ] && continue
    allowed=${may[$from]-unknown}
    verdict=""
    if [ "$allowed" = "unknown" ]; then
        verdict="  <- $from has no floor: add it to tools/include-graph.sh and docs/architecture.md"
        upward=$((upward + 1))
    elif [ "$allowed" != "*" ] && [[ " $allowed " != *" $to "* ]]; then
        verdict="  <- UPWARD: $from may include only: ${allowed:-nothing else}"
        upward=$((upward + 1))
    fi
    printf '%-12s -> %-12s %4d%s\n' "$from" "$to" "$count" "$verdict"
done <<<"$edges"

if [ "$upward" -gt 0 ]; then
    echo "include graph: $upward upward include(s)" >&2
    exit 1
fi
echo "include graph: no upward include"
