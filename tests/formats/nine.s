; Nine words: more than one line of a logisim image, and every byte value
; kind (high bit set, zero, both halves) for the binary image.
start:  addi $t0, $zero, 5
        add $t1, $t0, $t0
        .dw -1
        .dw 4660
        beq $t0, $t1, start
        spop 1
        noop
        .dw 255
        halt
