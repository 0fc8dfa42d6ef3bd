; Sums the five words of table into $v0, then halts.
; The table lies below address 32, so its label fits the offset field of lw.
        addi $a1, $zero, 5      ; $a1 counts the words left
        add  $v0, $zero, $zero  ; $v0 = 0
loop:   beq  $a1, $zero, done   ; no words left: done
        addi $a1, $a1, -1
        lw   $t0, table($a1)    ; $t0 = table[$a1]
        add  $v0, $v0, $t0
        beq  $zero, $zero, loop ; always taken
done:   halt
table:  .dw 10
        .dw 20
        .dw -5
        .dw 300
        .dw 7
