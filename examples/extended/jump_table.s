; A jump table of handlers, chosen by a command code, written in the
; extended language: assemble it with
;     assemble --extended -I include jump_table.s
.include "characters.s"

.equ COMMANDS, 3              ; handlers in the table
.equ STACK_TOP, 0x1F          ; the highest address lw and sw reach

start:  addi $sp, $zero, STACK_TOP
        addi $a0, $zero, COMMANDS - 1   ; the last command
        la   $t0, table
        add  $t0, $t0, $a0              ; table + command
        lw   $t1, 0($t0)                ; the handler's address
        jalr $t1, $ra
        halt

table:  .dw say_hello                   ; command 0
        .dw say_space                   ; command 1
        .dw say_newline                 ; command 2

say_hello:   addi $v0, $zero, GREETING_LENGTH
             jalr $ra, $zero
say_space:   addi $v0, $zero, SPACE >> 1   ; half the code: it fits in five bits
             jalr $ra, $zero
say_newline: addi $v0, $zero, NEWLINE
             jalr $ra, $zero

greeting:    .ascii "Hello, world"
greeting_end:
             .asciz "!"
