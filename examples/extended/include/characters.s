; Character codes and the length of the greeting, shared by programs that
; print; included from the folder given with -I.
.equ NEWLINE, '\n'
.equ SPACE, ' '
.equ GREETING_LENGTH, greeting_end - greeting
