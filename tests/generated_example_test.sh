#!/usr/bin/env bash
# The full-memory example and its expected image are what their generator
# writes: SOURCE_ROOT is the first argument.
set -euo pipefail
root=$1
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
python3 "$root/examples/generate_memory.py" "$folder"
cmp "$folder/memory.s" "$root/examples/memory.s"
cmp "$folder/expected/memory.hex" "$root/examples/expected/memory.hex"
