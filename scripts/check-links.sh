#!/usr/bin/env bash
# Fails when a layer's static library calls upward or sideways against the layer order:
#
#   platform  <  components  <  shell  <  builder | nettest | viewer | windows  <  app
#
# A static library alone links with undefined symbols, so the order is checked over the
# archives themselves: every symbol a layer's archive uses but does not define must not be
# defined by an archive of a layer above it or of a sibling layer. Symbols defined in none of
# the listed archives (Qt, ICU, the C++ library) are not checked. A layer that is not in the
# order fails, so that a new one is placed on purpose.
#
# Usage: check-links.sh LIST
#   LIST has one line per archive: the layer (the top folder of src/ it is built from), a
#   space, and the archive's path. Lines starting with # are ignored.
set -euo pipefail

list="${1:?usage: check-links.sh LIST}"

declare -A level=(
    [platform]=0
    [components]=1
    [shell]=2
    [builder]=3 [nettest]=3 [viewer]=3 [windows]=3
    [app]=4
)

faults=0
fault() {
    printf '%s\n' "$*" >&2
    faults=$((faults + 1))
}

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# The archives of each layer, and the symbols each layer defines and uses.
declare -A archives=()
while read -r layer archive; do
    case "$layer" in '' | '#'*) continue ;; esac
    if [ -z "${level[$layer]:-}" ]; then
        fault "$archive: the layer $layer has no place in the layer order (scripts/check-links.sh)"
        continue
    fi
    if [ ! -f "$archive" ]; then
        fault "$archive: no such archive (layer $layer)"
        continue
    fi
    archives[$layer]+="$archive"$'\n'
    # Defined: every external symbol with a value, weak ones too (inline functions, vtables).
    nm -g --defined-only --format=posix "$archive" 2>/dev/null | awk 'NF >= 2 && $2 != "U" { print $1 }' >>"$work/$layer.defined"
    nm -g --undefined-only --format=posix "$archive" 2>/dev/null | awk 'NF >= 2 { print $1 }' >>"$work/$layer.used"
done <"$list"

for layer in "${!archives[@]}"; do
    sort -u -o "$work/$layer.defined" "$work/$layer.defined"
    sort -u -o "$work/$layer.used" "$work/$layer.used"
done

for layer in $(printf '%s\n' "${!archives[@]}" | sort); do
    # What the layer may reach: itself and every layer below it.
    allowed="$work/$layer.allowed"
    : >"$allowed"
    for other in "${!archives[@]}"; do
        if [ "$other" = "$layer" ] || [ "${level[$other]}" -lt "${level[$layer]}" ]; then
            cat "$work/$other.defined" >>"$allowed"
        fi
    done
    sort -u -o "$allowed" "$allowed"
    # Used, and not within reach.
    comm -23 "$work/$layer.used" "$allowed" >"$work/$layer.unresolved"
    for other in $(printf '%s\n' "${!archives[@]}" | sort); do
        [ "$other" = "$layer" ] && continue
        [ "${level[$other]}" -lt "${level[$layer]}" ] && continue
        if [ "${level[$other]}" -gt "${level[$layer]}" ]; then
            how="calls the layer above it ($other)"
        else
            how="calls its sibling $other"
        fi
        while IFS= read -r symbol; do
            name="$(printf '%s\n' "$symbol" | c++filt)"
            fault "$layer: uses $name, which only $other defines: $layer $how"
        done < <(comm -12 "$work/$layer.unresolved" "$work/$other.defined")
    done
done

if [ "$faults" -gt 0 ]; then
    printf 'check-links: %d fault(s) against the order platform < components < shell < builder|nettest|viewer|windows < app\n' "$faults" >&2
    exit 1
fi
printf 'check-links: every library in %s links down the layer order\n' "$list"
