; Walks a table that ends with a zero word, adding its entries into $v0.
; la carries bits 11-0 of the table's address (bits 11-8 in $pr, 7-0 in
; $a0), so the table must lie in the first 4,096 words: here it follows the
; code, at address 000D.
        la   $a0, table         ; $a0 points at the next entry
        add  $v0, $zero, $zero  ; $v0 = 0
next:   lw   $t0, 0($a0)
        beq  $t0, $zero, done   ; the zero word ends the table
        add  $v0, $v0, $t0
        addi $a0, $a0, 1
        beq  $zero, $zero, next
done:   halt
table:  .dw 3
        .dw 1000
        .dw -42
        .dw 0
