; Calls a subroutine that doubles $a0 into $v0. The subroutine keeps its
; return address on a stack that grows down from the label stack, so that
; it could itself call further subroutines.
main:   la   $sp, stack         ; $sp = top of the stack
        addi $a0, $zero, 12     ; the argument
        la   $at, double        ; $at = the subroutine's address
        jalr $at, $ra           ; call: $ra = return address, jump to $at
        halt                    ; here $v0 is 24

double: addi $sp, $sp, -1       ; push $ra
        sw   $ra, 0($sp)
        add  $v0, $a0, $a0
        lw   $ra, 0($sp)        ; pop $ra
        addi $sp, $sp, 1
        jalr $ra, $zero         ; return to the caller

        .dw 0                   ; four words of stack
        .dw 0
        .dw 0
        .dw 0
stack:
