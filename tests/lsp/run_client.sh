#!/usr/bin/env bash
# Runs one editor's test (neovim or emacs) against the built server, with
# the README of the source tree; skipped (status 77) where the editor is
# missing. Usage: run_client.sh neovim|emacs BUILD_DIR SOURCE_DIR
set -euo pipefail
client=$1 build=$(cd "$2" && pwd) source=$(cd "$3" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export PATH="$build:$PATH" README="$source/README.md" WORK="$work" HOME="$work"
case $client in
  neovim)
    command -v nvim >/dev/null || { echo "nvim not installed: skipped"; exit 77; }
    timeout 120 nvim --headless --clean -c "luafile $source/tests/lsp/neovim_test.lua" </dev/null ;;
  emacs)
    command -v emacs >/dev/null || { echo "emacs not installed: skipped"; exit 77; }
    timeout 120 emacs --batch -l "$source/tests/lsp/emacs_test.el" ;;
esac
