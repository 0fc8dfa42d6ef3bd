#!/usr/bin/env python3
"""Writes examples/memory.s and its expected image examples/expected/memory.hex.

memory.s fills all 65,536 words of memory: a loop that sums a table ending
in a zero word, then the table itself, one labelled entry a word (e0, e1,
...). The entries come from a fixed linear congruential sequence, so the output is the
same on every run. The expected image is computed here from the machine's
encoding, not by the assembler, so the example checks the assembler.

    python3 examples/generate_memory.py [FOLDER]

FOLDER (default: the folder of this script) receives memory.s and
expected/memory.hex.
"""
import os
import sys

MEMORY_WORDS = 65536
REGISTERS = {"$zero": 0, "$v0": 2, "$a0": 3, "$t0": 6, "$pr": 14}


def instruction(opcode, first, second, low):
    return (opcode << 13) | (REGISTERS[first] << 9) | (REGISTERS[second] << 5) | (low & 0x1F)


def add(a, b, c):
    return instruction(0, a, b, REGISTERS[c])


def load_address(register, address):
    r = REGISTERS[register]
    return [
        instruction(2, "$pr", "$zero", (address >> 8) & 0xF),
        instruction(2, register, "$zero", (address >> 3) & 0x1F),
        *[add(register, register, register)] * 3,
        instruction(2, register, register, address & 0x7),
    ]


def main():
    here = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    os.makedirs(os.path.join(here, "expected"), exist_ok=True)
    code = [
        "; Fills all 65,536 words of memory: a loop that sums a table ending in a",
        "; zero word into $v0, then the table, one labelled entry a word.",
        "; Written by generate_memory.py.",
        "        add  $v0, $zero, $zero",
        "        la   $a0, e0",
        "next:   lw   $t0, 0($a0)",
        "        beq  $t0, $zero, done",
        "        add  $v0, $v0, $t0",
        "        addi $a0, $a0, 1",
        "        beq  $zero, $zero, next",
        "done:   halt",
    ]
    table_start = 13
    words = [add("$v0", "$zero", "$zero"), *load_address("$a0", table_start)]
    words += [
        instruction(3, "$t0", "$a0", 0),  # lw $t0, 0($a0)
        instruction(5, "$t0", "$zero", 12 - 8 - 1),  # beq to done
        add("$v0", "$v0", "$t0"),
        instruction(2, "$a0", "$a0", 1),
        instruction(5, "$zero", "$zero", 7 - 11 - 1),  # beq back to next
        instruction(7, "$zero", "$zero", 0),  # halt
    ]
    assert len(words) == table_start

    state = 12345
    lines = list(code)
    for index in range(MEMORY_WORDS - table_start):
        state = (state * 1103515245 + 12345) % (1 << 31)
        value = (state >> 8) % 65535 - 32767  # -32767..32767
        if value == 0 or index == MEMORY_WORDS - table_start - 1:
            value = 0 if index == MEMORY_WORDS - table_start - 1 else 1
        lines.append(f"e{index}: .dw {value}")
        words.append(value & 0xFFFF)
    assert len(words) == MEMORY_WORDS

    with open(os.path.join(here, "memory.s"), "w", newline="\n") as source:
        source.write("\n".join(lines) + "\n")
    with open(os.path.join(here, "expected", "memory.hex"), "w", newline="") as image:
        image.write("".join(f"{word:04X} " for word in words))


if __name__ == "__main__":
    main()
