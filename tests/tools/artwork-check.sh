#!/usr/bin/env bash
# The pictures in resources/ are what dorva-artwork draws now: a drawing changed without regenerating
# them, or a picture edited by hand, fails here. Regenerate from the repository root with
#   build/dorva-artwork resources
# Usage: artwork-check.sh DORVA_ARTWORK RESOURCES_DIR SCRATCH_DIR
set -euo pipefail
tool="$1"
resources="$2"
out="$3"

rm -rf "$out"
mkdir -p "$out"
"$tool" "$out"

shopt -s nullglob
drawn=("$out"/*.png)
[ ${#drawn[@]} -gt 0 ] || { echo "FAIL: the generator wrote no pictures"; exit 1; }

status=0
for f in "${drawn[@]}"; do
    name=$(basename "$f")
    if [ ! -f "$resources/$name" ]; then
        echo "FAIL: $name is drawn but missing from resources/"
        status=1
    elif ! cmp -s "$f" "$resources/$name"; then
        echo "FAIL: resources/$name is not what the generator draws now"
        status=1
    fi
done
[ $status -eq 0 ] && echo "ok: ${#drawn[@]} pictures match"
exit $status
