# Shared by the bench scripts (sourced, not run).

# Prints the ombrel command to use: the argument when given, else the most recently
# built one of this checkout, else the one on the PATH. Fails with a reason.
find_ombrel() {
    local given="$1" root candidate newest=""
    if [[ -n "$given" ]]; then
        [[ -x "$given" ]] || { echo "bench: '$given' is not an executable ombrel" >&2; return 1; }
        echo "$given"
        return
    fi
    root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
    for candidate in "$root"/build*/ombrel "$root"/build*/cli/ombrel; do
        [[ -x "$candidate" && ! -d "$candidate" ]] || continue
        if [[ -z "$newest" || "$candidate" -nt "$newest" ]]; then newest="$candidate"; fi
    done
    if [[ -z "$newest" ]]; then newest="$(command -v ombrel || true)"; fi
    if [[ -z "$newest" ]]; then
        echo "bench: no ombrel command found; build it (ninja -C build ombrel) or pass --ombrel PATH" >&2
        return 1
    fi
    echo "$newest"
}

# The first number in the text that is followed by "fps" or "frames per second".
fps_in() {
    grep -oiE '[0-9]+(\.[0-9]+)? *(fps|frames per second|frames/s)' <<<"$1" | head -n 1 | grep -oE '^[0-9]+(\.[0-9]+)?'
}
