#!/usr/bin/env bash
# Builds the Debian package and checks it as a user meets it: lintian
# clean; the files it lists; installed with dpkg -i into a scratch root
# (dpkg --root, so that the machine's own packages are never touched; dpkg
# -x where dpkg cannot install, as a user that is not root), the programs
# assemble the examples byte for byte as the build tree's do; the bash,
# zsh and fish completions offer what the programs take; Vim highlights a
# sample and reads the errors of :make; Neovim attaches the server and
# receives its diagnostics; Emacs fontifies a sample and eglot starts the
# server; dpkg -r removes every file but the conffile, and --purge that too.
#
# usage: package_test.sh BUILD_DIR   (configured and built here, then packaged)
set -euo pipefail
source=$(cd "$(dirname "$0")/.." && pwd)
build=$(mkdir -p "$1" && cd "$1" && pwd)
# Debian's build flags, hardening included, as the README gives them.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
CXXFLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)" LDFLAGS="$(dpkg-buildflags --get LDFLAGS)" \
  cmake -S "$source" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DASSEMBLE_STATIC=OFF -DASSEMBLE_TESTS=OFF \
        -DCMAKE_INSTALL_PREFIX=/usr >/dev/null
cmake --build "$build" -j "$(nproc)" >/dev/null
rm -f "$build"/*.deb
(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls "$build"/*.deb)
facts=$build/editors/language_facts.json
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
fail() { echo "FAIL: $*"; failed=1; }
# The facts the completions must offer, one per line.
fact() { python3 -c "import json,sys; f=json.load(open('$facts')); print('\n'.join($1))"; }

echo "-- lintian"
lintian --fail-on error,warning "$deb" > "$work/lintian" 2>&1 || fail "lintian reports errors or warnings: $(cat "$work/lintian")"
# With Debian's flags not even a note remains.
grep -v 'running with root privileges' "$work/lintian" && fail "lintian has notes"

echo "-- contents"
dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {sub(/^\.\//, "", $6); print $6}' | sort > "$work/listed"
{
  for program in assemble disassemble assemble-lsp assemble-format; do
    [ -x "$build/$program" ] || continue
    echo "usr/bin/$program"
    [ -f "$source/man/$program.1" ] && echo "usr/share/man/man1/$program.1.gz"
  done
  for program in assemble disassemble assemble-lsp assemble-format; do
    [ -x "$build/$program" ] || continue
    echo "usr/share/bash-completion/completions/$program"
    echo "usr/share/zsh/vendor-completions/_$program"
    echo "usr/share/fish/vendor_completions.d/$program.fish"
  done
  for kind in ftdetect syntax compiler ftplugin; do
    echo "usr/share/vim/vimfiles/$kind/assemble.vim"
    echo "usr/share/nvim/site/$kind/assemble.vim"
  done
  echo usr/share/nvim/site/ftplugin/assemble.lua
  echo usr/share/emacs/site-lisp/assemble-mode.el
  echo etc/emacs/site-start.d/50assemble-mode.el
  for doc in copyright changelog.gz language.md; do echo "usr/share/doc/assemble/$doc"; done
  for example in "$source"/examples/*.s; do echo "usr/share/doc/assemble/examples/$(basename "$example")"; done
} | sort > "$work/expected"
diff "$work/expected" "$work/listed" || fail "the package's files differ from the expected (< expected, > listed)"
# Every file the package installs is named in its copyright file.
dpkg-deb --fsys-tarfile "$deb" | tar -xOf - ./usr/share/doc/assemble/copyright > "$work/copyright"
while read -r file; do
  grep -qF -- "/$file" "$work/copyright" || fail "copyright names no /$file"
done < "$work/listed"
# Each completion and editor file states its license.
while read -r file; do
  # Read whole before grep looks: grep -q stops at its match, and the
  # writer it leaves would fail the pipeline on its broken pipe.
  dpkg-deb --fsys-tarfile "$deb" | tar -xOf - "./$file" > "$work/stated"
  grep -q 'License: Expat' "$work/stated" || fail "/$file states no license"
done < <(grep -E '^(etc|usr/share/(bash-completion|zsh|fish|vim|nvim|emacs))/' "$work/listed")

echo "-- install"
root=$work/root
if [ "$(id -u)" -eq 0 ]; then
  mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates" "$root/var/lib/dpkg/triggers"
  touch "$root/var/lib/dpkg/status" "$root/var/lib/dpkg/available"
  # The scratch root has no packages: the libraries come from this machine.
  dpkg --root="$root" --force-depends --force-not-root -i "$deb" >"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log"; exit 1; }
  dpkg --root="$root" -s assemble | grep -q '^Status: install ok installed' || fail "dpkg does not hold it installed"
  dpkg_installed=1
else
  dpkg -x "$deb" "$root"
  dpkg_installed=0
fi
bin=$root/usr/bin
mkdir -p "$work/installed" "$work/built"
for example in "$root"/usr/share/doc/assemble/examples/*.s; do
  name=$(basename "$example" .s)
  cp "$example" "$work/installed/" && cp "$example" "$work/built/"
  (cd "$work/installed" && "$bin/assemble" -l "$name.lst" -m "$name.map" -- "$name.s")
  (cd "$work/built" && "$build/assemble" -l "$name.lst" -m "$name.map" -- "$name.s")
  for kind in hex lst map; do
    cmp "$work/installed/$name.$kind" "$work/built/$name.$kind" || fail "$name.$kind differs from the build tree's"
  done
  if [ -f "$source/examples/expected/$name.hex" ]; then
    cmp "$work/installed/$name.hex" "$source/examples/expected/$name.hex" || fail "$name.hex differs from examples/expected"
  fi
done
"$bin/disassemble" "$work/installed/example.hex" | cmp - <("$build/disassemble" "$work/built/example.hex") \
  || fail "the installed disassembler differs from the build tree's"
"$bin/assemble-lsp" --version | grep -qx "assemble-lsp $(fact '[f["version"]]')" || fail "assemble-lsp --version"
version=$(fact '[f["version"]]')
dpkg-deb -f "$deb" Version | grep -qx "$version" || fail "the package's version is not $version"
zcat "$root/usr/share/doc/assemble/changelog.gz" | head -1 | grep -qF "assemble ($version)" || fail "changelog: not $version"
for page in "$root"/usr/share/man/man1/*.1.gz; do
  warnings=$(zcat "$page" | groff -man -ww -z 2>&1) && [ -z "$warnings" ] || fail "$(basename "$page"): $warnings"
  zcat "$page" | grep '^\.TH' | grep -qF "\"assemble $version\"" || fail "$(basename "$page"): not of version $version"
done

echo "-- bash completion"
mkdir -p "$work/files/sub" && touch "$work/files/prog.s" "$work/files/notes.txt" "$work/files/prog.hex"
complete_bash() { # PROGRAM WORD... : the words bash offers for the last word
  (cd "$work/files" && bash --norc --noprofile -c '
    . "$1/usr/share/bash-completion/completions/$2"
    complete -p "$2" | grep -q -- "-F _" || { echo "no completion function for $2"; exit 1; }
    function=$(complete -p "$2" | sed "s/.*-F \([^ ]*\).*/\1/")
    shift 1; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); COMPREPLY=()
    "$function"; printf "%s\n" "${COMPREPLY[@]}"' _ "$root" "$@" | sort)
}
expect() { # WHAT EXPECTED GOT
  [ "$2" = "$3" ] || fail "$1: expected [$(echo $2)], got [$(echo $3)]"
}
formats=$(fact '[f["name"] for f in f["image_formats"]]' | sort)
for program in assemble disassemble; do
  expect "bash: $program -f" "$formats" "$(complete_bash $program $program -f '')"
done
expect "bash: assemble -" "$(fact '[o["name"] + ("=" if o["joined"] else "") for o in f["programs"]["assemble"]["options"]]' | sort)" \
  "$(complete_bash assemble assemble -)"
expect "bash: disassemble --" "$(fact '[o["name"] for o in f["programs"]["disassemble"]["options"] if o["name"].startswith("--")]' | sort)" \
  "$(complete_bash disassemble disassemble --)"
expect "bash: --error-format=" "$(fact 'f["diagnostic_formats"]' | sort)" "$(complete_bash assemble assemble --error-format = '')"
expect "bash: --color=n" "never" "$(complete_bash assemble assemble --color = n)"
expect "bash: the source" "$(printf 'prog.s\nsub')" "$(complete_bash assemble assemble -W '')"
expect "bash: the image" "$(printf 'prog.hex\nsub')" "$(complete_bash disassemble disassemble '')"
expect "bash: after -o" "$(printf 'notes.txt\nprog.hex\nprog.s\nsub')" "$(complete_bash assemble assemble -o '')"

echo "-- zsh completion"
# Loaded as compinit loads it; _arguments stands in, to print what it is given.
for program in assemble disassemble assemble-lsp assemble-format; do
  [ -x "$build/$program" ] || continue
  zsh -f -c '
    fpath=("$1/usr/share/zsh/vendor-completions" $fpath)
    autoload -Uz compinit && compinit -u -d "$3/zcompdump"
    [[ $_comps[$2] == _$2 ]] || { print "compinit did not take _$2"; exit 1 }
    _arguments() { print -rl -- "$@" }
    "_$2"' _ "$root" "$program" "$work" > "$work/zsh-$program" || fail "zsh: _$program: $(cat "$work/zsh-$program")"
  got=$(grep '^-[^[]*\[' "$work/zsh-$program" | grep -o '^-[^[]*' | sort)
  expect "zsh: $program options" "$(fact "[o['name'] + ('=' if o['joined'] else '') for o in f['programs']['$program']['options']]" | sort)" "$got"
done
expect "zsh: -f" "$(echo $formats)" "$(grep '^-f\[' "$work/zsh-assemble" | sed 's/.*(\(.*\))$/\1/' | tr ' ' '\n' | sort | xargs)"

echo "-- fish completion"
# fish loads a command's completions from its path once the command is on PATH.
complete_fish() {
  (cd "$work/files" && PATH=$bin:$PATH HOME=$work fish --no-config -c "
    set -p fish_complete_path $root/usr/share/fish/vendor_completions.d
    complete -C '$1'" | cut -f1 | sort)
}
expect "fish: assemble -f" "$formats" "$(complete_fish 'assemble -f ')"
expect "fish: assemble --" "$(fact '[o["name"] for o in f["programs"]["assemble"]["options"] if o["name"].startswith("--")]' | sort)" \
  "$(complete_fish 'assemble --')"
expect "fish: --error-format=" "$(fact '["--error-format=" + c for c in f["diagnostic_formats"]]' | sort)" \
  "$(complete_fish 'assemble --error-format=')"
expect "fish: the source" "$(printf 'prog.s\nsub/')" "$(complete_fish 'assemble -W ')"

# A source of this language with errors and a warning, and one of another
# assembler that keeps its own file type.
cat > "$work/prog.s" <<'EOF'
loop:   add $t0, $t1, $t2   ; sum
        addi $t0, $t0, -17
        beq $t0, $zero, loop
        .dw 300
        add $t0, $t1, $t9
        nop
        beq $t0, $t0, nowhere
        halt # done
        .org 20
EOF
printf '\t.text\n\t.globl main\nmain:\n\tli $v0, 10\n\tsyscall\n' > "$work/other.s"
PATH=$bin:$PATH
"$bin/assemble" --max-errors=0 --error-format=json -W "$work/prog.s" 2> "$work/prog.json" && fail "prog.s assembled"
python3 -c '
import json, sys
for d in json.load(open(sys.argv[1])):
    print("%s:%d:%d:%s" % (d["file"], d["line"], d["column"], d["severity"][0]))' "$work/prog.json" > "$work/expected-errors"
[ "$(wc -l < "$work/expected-errors")" -ge 3 ] || fail "too few diagnostics in prog.json"

echo "-- vim"
cat > "$work/vim-test.vim" <<EOF
set rtp^=$root/usr/share/vim/vimfiles
filetype plugin on
syntax on
edit other.s
call writefile([&filetype], "vim-other")
edit prog.s
call writefile([&filetype], "vim-type")
call writefile(map([[1,1],[1,9],[1,13],[1,29],[2,24],[3,18],[4,9],[4,13],[7,9],[8,9],[8,14],[9,9]], {_, p -> synIDattr(synID(p[0], p[1], 1), "name") . "/" . synIDattr(synIDtrans(synID(p[0], p[1], 1)), "name")}), "vim-groups")
" :cgetexpr reads with the global errorformat: the one the plugin set.
let &g:errorformat = &l:errorformat
cgetexpr system(substitute(&makeprg, "%:S", shellescape(expand("%")), ""))
call writefile(map(filter(getqflist(), {_, e -> e.valid && e.type =~# "[ew]"}), {_, e -> bufname(e.bufnr) . ":" . e.lnum . ":" . e.col . ":" . e.type}), "vim-errors")
qa!
EOF
(cd "$work" && HOME=$work vim -es -N -u NONE -i NONE -S vim-test.vim) || fail "vim ended with an error"
expect "vim: file type of prog.s" assemble "$(cat "$work/vim-type" 2>/dev/null)"
expect "vim: file type of another assembler's source" asm "$(cat "$work/vim-other" 2>/dev/null)"
expect "vim: highlight groups" "assembleLabel/Statement assembleInstruction/Statement assembleRegister/Identifier assembleComment/Comment
assembleNumber/Constant assembleRegister/Identifier assembleDirective/PreProc assembleNumber/Constant
assembleInstruction/Statement assemblePseudo/PreProc assembleComment/Comment assembleDirective/PreProc" \
  "$(cat "$work/vim-groups" 2>/dev/null | xargs -n4)"
sed "s|^$work/||" "$work/expected-errors" > "$work/expected-errors-relative"
diff "$work/expected-errors-relative" "$work/vim-errors" || fail "vim: :cgetexpr with the errorformat (< expected, > Vim)"

echo "-- neovim"
cat > "$work/nvim.lua" <<'EOF'
local work = os.getenv("WORK")
vim.cmd("edit " .. work .. "/prog.s")
local buf = vim.api.nvim_get_current_buf()
local result = { "filetype " .. vim.bo[buf].filetype }
local attached = vim.wait(10000, function() return #vim.lsp.buf_get_clients(buf) > 0 end, 20)
table.insert(result, "attached " .. tostring(attached))
vim.wait(10000, function() return #vim.diagnostic.get(buf) > 0 end, 20)
for _, d in ipairs(vim.diagnostic.get(buf)) do
  table.insert(result, string.format("%d:%d", d.lnum + 1, d.col + 1))
end
vim.fn.writefile(result, work .. "/nvim-result")
vim.cmd("qa!")
EOF
(cd "$work" && WORK=$work ROOT=$root HOME=$work timeout 60 nvim --headless --clean --cmd "set rtp^=$root/usr/share/nvim/site" -c "luafile $work/nvim.lua" </dev/null >"$work/nvim.log" 2>&1) \
  || fail "neovim ended with an error: $(cat "$work/nvim.log")"
head -2 "$work/nvim-result" 2>/dev/null | xargs | grep -qx "filetype assemble attached true" \
  || fail "neovim: $(head -2 "$work/nvim-result" 2>/dev/null | xargs)"
expect "neovim: diagnostics" "$(cut -d: -f2,3 "$work/expected-errors" | sort)" "$(tail -n +3 "$work/nvim-result" 2>/dev/null | sort)"

echo "-- emacs"
# The mode and its start file compile without a warning.
mkdir "$work/elisp" && cp "$root/usr/share/emacs/site-lisp/assemble-mode.el" "$root/etc/emacs/site-start.d/50assemble-mode.el" "$work/elisp/"
(cd "$work/elisp" && HOME=$work emacs --batch -Q -L . --eval '(setq byte-compile-error-on-warn t)' \
  -f batch-byte-compile assemble-mode.el 50assemble-mode.el >"$work/elisp/log" 2>&1) \
  || fail "emacs: byte compilation: $(cat "$work/elisp/log")"
cat > "$work/emacs.el" <<'EOF'
(require 'package)
(package-initialize)
(let ((root (getenv "ROOT")) (work (getenv "WORK")) (out nil))
  (add-to-list 'load-path (expand-file-name "usr/share/emacs/site-lisp" root))
  (load (expand-file-name "etc/emacs/site-start.d/50assemble-mode.el" root) nil t)
  (with-current-buffer (find-file-noselect (expand-file-name "other.s" work))
    (push (format "other %s" major-mode) out))
  ;; Shown in the window, as flymake checks only a buffer on show.
  (with-current-buffer (find-file (expand-file-name "prog.s" work))
    (push (format "mode %s" major-mode) out)
    (font-lock-ensure)
    (dolist (at '((1 0) (1 8) (1 12) (1 30) (2 23) (4 8) (8 8) (8 15) (9 8)))
      (goto-char (point-min))
      (forward-line (1- (car at)))
      (forward-char (cadr at))
      (push (format "%s" (get-text-property (point) 'face)) out))
    (require 'eglot)
    (eglot-ensure)
    (run-hooks 'post-command-hook)
    (let ((deadline (+ (float-time) 15)))
      (while (and (< (float-time) deadline)
                  (not (and (eglot-current-server) (flymake-diagnostics))))
        (accept-process-output nil 0.05)))
    (push (format "server %s diagnostics %d" (if (eglot-current-server) "started" "missing")
                  (length (flymake-diagnostics)))
          out))
  (with-temp-file (expand-file-name "emacs-result" work)
    (insert (mapconcat #'identity (nreverse out) "\n") "\n")))
(kill-emacs 0)
EOF
(cd "$work" && WORK=$work ROOT=$root HOME=$work timeout 60 emacs --batch -l "$work/emacs.el" >"$work/emacs.log" 2>&1) \
  || fail "emacs ended with an error: $(tail -5 "$work/emacs.log")"
expect "emacs" "other asm-mode
mode assemble-mode
font-lock-function-name-face
font-lock-keyword-face
font-lock-variable-name-face
font-lock-comment-face
font-lock-constant-face
font-lock-preprocessor-face
font-lock-builtin-face
font-lock-comment-face
font-lock-preprocessor-face
server started diagnostics $(wc -l < "$work/expected-errors")" "$(cat "$work/emacs-result" 2>/dev/null)"

if [ "$dpkg_installed" -eq 1 ]; then
  echo "-- remove"
  dpkg --root="$root" --force-not-root -r assemble >/dev/null
  left=$(cd "$root" && find . -path ./var/lib/dpkg -prune -o ! -type d -print | sort)
  expect "dpkg -r leaves the conffile alone" "./etc/emacs/site-start.d/50assemble-mode.el" "$left"
  dpkg --root="$root" --force-not-root -P assemble >/dev/null
  left=$(cd "$root" && find . -path ./var/lib/dpkg -prune -o -print | sort | xargs)
  expect "dpkg -P leaves nothing, folders included" ". ./var ./var/lib" "$left"
fi

[ "$failed" -eq 0 ] && echo "the package passed"
exit "$failed"
