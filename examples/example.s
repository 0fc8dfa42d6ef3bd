; Worked example: all instructions, pseudo-instructions and directives
        la $a0, table           ; forward la: table is defined below
back:                           # a label on a line of its own
        lw $t0, 0($a0)
        lw $t1, count($zero)    ; forward label reference as the offset
        add $t2, $t0, $t1
        NAND $s0, $t2, $t1
        addi $s1, $s0, back     ; backward label reference as the immediate
        sw $s1, 2($a0)
        beq $t0, $zero, done    ; forward branch
        beq $t0, $t0, back      ; backward branch
        noop
! the label below is used before it is defined
done:   jalr $ra, $t2
        spop 1
        la $t1, back            ; backward la
        halt
table:  .word 12
count:  .byte -3
        .DW 1000
