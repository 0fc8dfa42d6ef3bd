;;; emacs_test.el --- Emacs in batch mode, eglot with the README's snippet,
;;; against assemble-lsp (found on PATH): flymake shows the server's
;;; diagnostics and xref-find-definitions finds a label.
;;; Run: README=README.md WORK=DIR emacs --batch -l emacs_test.el (site files load
;;; the Debian package of eglot)

(require 'package)
(package-initialize)
(require 'cl-lib)

(defvar failures nil)
(defun check (condition what)
  (unless condition (push what failures)))

(defun readme-snippet (heading language)
  (with-temp-buffer
    (insert-file-contents (getenv "README"))
    (re-search-forward (concat "^" (regexp-quote heading) "$"))
    (re-search-forward (concat "^```" language "\n"))
    (let ((start (point)))
      (re-search-forward "^```$")
      (buffer-substring-no-properties start (match-beginning 0)))))

(defun wait-for (predicate seconds)
  (let ((deadline (+ (float-time) seconds)))
    (while (and (not (funcall predicate)) (< (float-time) deadline))
      (accept-process-output nil 0.05))
    (funcall predicate)))

(defun run-test ()
  (eval (car (read-from-string (concat "(progn " (readme-snippet "### Emacs" "elisp") ")"))) t)
  (let ((path (expand-file-name "prog.s" (getenv "WORK"))))
    (with-temp-file path
      (insert "start:  addi $t0, $zero, 0x10\n"
              "loop:   beq $t0, $t1, done\n"
              "        beq $t0, $t0, loop\n"
              "done:   halt\n"
              "        add $t0, $t1, $t9\n"
              "        nop\n"
              "        beq $t0, $t0, nowhere\n"))
    (find-file path)
    (check (eq major-mode 'asm-mode) (format "asm-mode, got %s" major-mode))
    ;; eglot-ensure connects after the next command.
    (run-hooks 'post-command-hook)
    (check (wait-for (lambda () (eglot-current-server)) 10) "eglot connected")
    (check (wait-for (lambda () (= (length (flymake-diagnostics)) 4)) 10) "flymake diagnostics")
    (let ((got (sort (mapcar (lambda (d)
                               (save-excursion
                                 (goto-char (flymake-diagnostic-beg d))
                                 (format "%d:%d:%s %s" (line-number-at-pos) (current-column)
                                         (flymake-diagnostic-type d) (flymake-diagnostic-text d))))
                             (flymake-diagnostics))
                     #'string<)))
      ;; Three errors and a warning, each at its column, with its code; this
      ;; client takes no related information; the notes end every message.
      (check (equal got '("1:25:eglot-warning assemble [not-decimal]: '0x10' is not a decimal number; it reads as 0 [not-decimal]"
                          "5:22:eglot-error assemble [register-name]: unknown register '$t9' [register-name]
note: did you mean '$t0', '$t1' or '$t2'?
note: the registers are $zero $at $v0 $a0-$a2 $t0-$t2 $s0-$s2 $k0 $sp $pr $ra"
                          "6:8:eglot-error assemble [unknown-mnemonic]: unknown instruction 'nop' [unknown-mnemonic]
note: did you mean 'noop'?"
                          "7:22:eglot-error assemble [unresolved-label]: undefined label 'nowhere' [unresolved-label]"))
             (format "diagnostics: %S" got)))
    ;; Point on the reference to done, on line 2: its definition is line 4.
    (goto-char (point-min))
    (forward-line 1)
    (search-forward "done")
    (backward-char 2)
    (call-interactively #'xref-find-definitions)
    (check (and (equal (buffer-file-name) path) (= (line-number-at-pos) 4) (= (current-column) 0))
           (format "definition: line %d column %d" (line-number-at-pos) (current-column)))))

(condition-case error
    (run-test)
  (error (push (format "error: %S" error) failures)))
(ignore-errors (eglot-shutdown (eglot-current-server)))
(if failures
    (progn (message "emacs test FAILED:\n  %s" (mapconcat #'identity (reverse failures) "\n  "))
           (kill-emacs 1))
  (message "emacs test passed")
  (kill-emacs 0))
