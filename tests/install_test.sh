#!/usr/bin/env bash
# cmake --install into a temporary prefix; the installed programs must run
# and round-trip the example, and the man pages (compressed), completions
# and editor files must be in place, the pages rendering without warnings.
set -euo pipefail
build=$1 source=$2
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
for file in bin/assemble bin/disassemble bin/assemble-lsp bin/assemble-format share/man/man1/assemble.1.gz \
            share/man/man1/disassemble.1.gz share/man/man1/assemble-lsp.1.gz share/man/man1/assemble-format.1.gz \
            share/doc/assemble/language.md share/doc/assemble/copyright share/doc/assemble/examples/example.s \
            share/bash-completion/completions/assemble share/vim/vimfiles/syntax/assemble.vim \
            share/emacs/site-lisp/assemble-mode.el; do
  [ -e "$prefix/$file" ] || { echo "not installed: $file"; exit 1; }
done
cp "$source/examples/example.s" "$prefix/example.s"
"$prefix/bin/assemble" "$prefix/example.s"
cmp "$prefix/example.hex" "$source/examples/expected/example.hex"
"$prefix/bin/disassemble" "$prefix/example.hex" >"$prefix/again.s"
mkdir "$prefix/again" && mv "$prefix/again.s" "$prefix/again/example.s"
"$prefix/bin/assemble" "$prefix/again/example.s"
cmp "$prefix/again/example.hex" "$source/examples/expected/example.hex"
"$prefix/bin/assemble-lsp" --version | grep -q '^assemble-lsp '
# The example laid out is the same program, and in the layout.
mkdir "$prefix/laid-out"
"$prefix/bin/assemble-format" "$prefix/example.s" >"$prefix/laid-out/example.s"
"$prefix/bin/assemble-format" --check "$prefix/laid-out/example.s"
"$prefix/bin/assemble" "$prefix/laid-out/example.s"
cmp "$prefix/laid-out/example.hex" "$source/examples/expected/example.hex"
if command -v groff >/dev/null; then
  for page in assemble disassemble assemble-lsp assemble-format; do
    warnings=$(zcat "$prefix/share/man/man1/$page.1.gz" | groff -man -ww -z 2>&1)
    [ -z "$warnings" ] || { echo "$page.1: $warnings"; exit 1; }
  done
fi
echo "installed and ran from $prefix"
