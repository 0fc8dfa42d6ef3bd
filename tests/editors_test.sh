#!/usr/bin/env bash
# Real clients of the gnu format: Vim's quickfix list (headless, with its
# default 'errorformat') and Emacs's compilation mode (in batch) each find
# every error and warning with the file, line and column that the json
# format gives for the same run.
#
# usage: editors_test.sh ASSEMBLE
set -euo pipefail
assemble=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
printf 'loop: add $t0, $t1, $t2\r\n\tadd $t0, $t1, $t5\r\nnop\nx:\tjalr $ra, $t0, 0\n.byte 255\nbeq $t0, $t0, lopo\nadd $t0 $t1, $t2\nloop :\naddi $t0, $t0, -17\nhalt now\n' > prog.s
status=0
"$assemble" --max-errors=0 --error-format=gnu --color=never -W prog.s 2> gnu.txt || status=$?
[ "$status" -eq 1 ] || { echo "expected status 1, got $status"; exit 1; }
"$assemble" --max-errors=0 --error-format=json -W prog.s 2> json.txt || true
python3 -c '
import json, sys
for d in json.load(open("json.txt")):
    print(":".join(str(d[k]) for k in ("file", "line", "column", "severity")))
' > expected.txt
[ "$(wc -l < expected.txt)" -ge 9 ] || { echo "too few diagnostics:"; cat expected.txt; exit 1; }

failed=0
if command -v vim >/dev/null; then
  vim -es -N -u NONE -i NONE -c 'set errorformat&' -c 'cgetfile gnu.txt' \
    -c 'call writefile(map(filter(getqflist(), {_, e -> e.valid && e.text =~# "^ \\(error\\|warning\\):"}), {_, e -> bufname(e.bufnr) . ":" . e.lnum . ":" . e.col . ":" . matchstr(e.text, "\\a\\+")}), "vim.txt")' \
    -c 'qa!'
  if ! diff expected.txt vim.txt; then
    echo "Vim's quickfix list differs from the diagnostics (< expected, > Vim)"
    failed=1
  fi
else
  echo "vim is missing" && failed=1
fi
if command -v emacs >/dev/null; then
  emacs --batch -Q --eval '
(progn
  (require (quote compile))
  (with-current-buffer (find-file-noselect "gnu.txt")
    (compilation-mode)
    (compilation--ensure-parse (point-max))
    (goto-char (point-min))
    (with-temp-file "emacs.txt"
      (let ((out (current-buffer)))
        (with-current-buffer "gnu.txt"
          (while (not (eobp))
            (let ((msg (get-text-property (point) (quote compilation-message))))
              ;; Notes are information (type 0); errors 2, warnings 1.
              (when (and msg (> (compilation--message->type msg) 0))
                (let ((loc (compilation--message->loc msg)))
                  (princ (format "%s:%s:%s:%s\n" (caar (compilation--loc->file-struct loc))
                                 (compilation--loc->line loc) (compilation--loc->col loc)
                                 (if (= (compilation--message->type msg) 2) "error" "warning"))
                         out))))
            (forward-line 1)))))))' 2>/dev/null
  if ! diff expected.txt emacs.txt; then
    echo "Emacs's compilation mode differs from the diagnostics (< expected, > Emacs)"
    failed=1
  fi
else
  echo "emacs is missing" && failed=1
fi
[ "$failed" -eq 0 ] && echo "Vim and Emacs find all $(wc -l < expected.txt) diagnostics in place"
exit "$failed"
