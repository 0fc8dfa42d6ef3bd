#!/usr/bin/env bash
# Every #include "..." in src/ points down the list
#   driver -> format -> (output, diagnose -> parse) -> encode -> labels -> common
# (output and parse are side by side: neither includes the other; diagnose,
# what a run with diagnostics adds, sits above both parse and the layers
# below it; the formatter sits between the driver and output and parse);
# the disassembler uses encode's tables, the image formats of output, and
# common; the language server sits above the driver, the formatter and the
# disassembler. A file may always include its own folder's headers. Prints
# each offending file:line and fails.
#
# usage: tests/include_rule_test.sh [SOURCE_ROOT]   (default: this checkout)
set -euo pipefail
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
cd "$root"
[ -d src ] || { echo "no src/ folder under $root" >&2; exit 1; }

# The folders each folder may include, besides itself. A folder missing
# from the tree simply has no files to check.
may_include() {
  case $1 in
    driver) echo "format diagnose output parse encode labels common" ;;
    format) echo "output parse encode labels common" ;;
    diagnose) echo "parse encode labels common" ;;
    output) echo "encode labels common" ;;
    parse) echo "encode labels common" ;;
    encode) echo "labels common" ;;
    labels) echo "common" ;;
    common) echo "" ;;
    disassemble) echo "output encode common" ;;
    lsp) echo "driver format diagnose output parse encode labels common disassemble" ;;
    *) return 1 ;;
  esac
}

failures=0
checked=0
while IFS= read -r -d '' file; do
  relative=${file#src/}
  if [[ $relative != */* ]]; then
    echo "$file: lies directly in src/, outside every folder of the include rule"
    failures=$((failures + 1))
    continue
  fi
  folder=${relative%%/*}
  if ! allowed=$(may_include "$folder"); then
    echo "$file: folder '$folder' has no place in the include rule"
    failures=$((failures + 1))
    continue
  fi
  checked=$((checked + 1))
  while IFS=: read -r line header; do
    # A quoted include is looked up beside the file first, then in src/.
    if [[ $header == ./* || $header == ../* ]]; then
      target=$(realpath -m --relative-to=src "$(dirname "$file")/$header")
    elif [[ $header == */* ]]; then
      target=$header
    else
      target=$folder/$header
    fi
    to=${target%%/*}
    [[ $target == */* && $to != ..* ]] || to="(outside src)"
    [ "$to" = "$folder" ] && continue
    if [[ " $allowed " != *" $to "* ]]; then
      echo "$file:$line: $folder includes \"$header\" from ${to}; $folder may include: ${allowed:-nothing else}"
      failures=$((failures + 1))
    fi
  done < <(awk '/^[ \t]*#[ \t]*include[ \t]*"/ { split($0, part, "\""); print FNR ":" part[2] }' "$file")
done < <(find src -type f \( -name '*.h' -o -name '*.hpp' -o -name '*.cpp' -o -name '*.cc' -o -name '*.inc' \) -print0 | sort -z)

if [ "$checked" -eq 0 ]; then
  echo "no source files found under $root/src" >&2
  exit 1
fi
if [ "$failures" -ne 0 ]; then
  echo "$failures breach(es) of the include rule"
  exit 1
fi
echo "every include in $checked files of src/ points down the folder list"
