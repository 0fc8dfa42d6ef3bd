#!/usr/bin/env python3
"""Deterministic benchmark sources for assemble.

  generate.py program OUT       exactly 65,536 words: a label every 8th line,
                                a quarter of the instructions beq to a label at
                                most 12 words away (half forward), add, nand,
                                addi, lw, sw, 64 la to later labels, .dw data
  generate.py labels N OUT      N lines that each define a new label, with a
                                forward reference every 1,000 lines
  generate.py comments N OUT    N comment lines of 40-80 characters, with an
                                instruction every 1,000 lines
  generate.py pending OUT       10,922 la naming distinct labels, all defined
                                after the last la
"""
import random
import sys

REGISTERS = ["$zero", "$at", "$v0", "$a0", "$a1", "$a2", "$t0", "$t1",
             "$t2", "$s0", "$s1", "$s2", "$k0", "$sp", "$pr", "$ra"]


def program(rng):
    la_count, data_count = 64, 1024
    instruction_count = 65536 - 6 * la_count - data_count
    # Statement kinds in source order: la spread over the first half, data
    # in runs of 16 spread over the whole, instructions everywhere else.
    kinds = ["insn"] * instruction_count
    for i in range(data_count // 16):
        at = (i * len(kinds)) // (data_count // 16) + i * 16
        kinds[at:at] = ["data"] * 16
    for i in range(la_count):
        kinds.insert(i * 400 + 7, "la")
    addresses, address = [], 0
    for kind in kinds:
        addresses.append(address)
        address += 6 if kind == "la" else 1
    assert address == 65536
    labeled = [i for i in range(len(kinds)) if i % 8 == 0]
    label_address = {i: addresses[i] for i in labeled}

    def near_label(line, forward):
        base = (line // 8) * 8
        candidates = [base + 8, base + 16] if forward else [base, base - 8]
        for target in candidates:
            if target in label_address and target != line or (target == line and not forward):
                if target in label_address and abs(label_address[target] - addresses[line]) <= 12:
                    return target
        return None

    lines, forward = [], True
    for i, kind in enumerate(kinds):
        prefix = f"L{i}: " if i % 8 == 0 else "        "
        r = lambda: REGISTERS[rng.randrange(16)]
        if kind == "la":
            target = next(t for t in labeled if t > i + 200)
            text = f"la {r()}, L{target}"
        elif kind == "data":
            text = f".dw {rng.randrange(-32768, 32768)}"
        elif rng.randrange(4) == 0:
            target = near_label(i, forward)
            if target is None:
                target = near_label(i, not forward)
            forward = not forward
            text = f"beq {r()}, {r()}, L{target}" if target is not None else f"beq {r()}, {r()}, 3"
        else:
            op = rng.choice(["add", "nand", "addi", "lw", "sw"])
            if op in ("add", "nand"):
                text = f"{op} {r()}, {r()}, {r()}"
            elif op == "addi":
                text = f"addi {r()}, {r()}, {rng.randrange(-16, 32)}"
            else:
                text = f"{op} {r()}, {rng.randrange(0, 32)}({r()})"
        lines.append(prefix + text)
    return lines


def labels(n):
    lines = []
    for i in range(n):
        if i % 1000 == 500 and i + 1 < n:
            lines.append(f"        beq $t0, $t1, L{i + 1:07d}")
        lines.append(f"L{i:07d}:")
    return lines


def comments(n, rng):
    words = "the quick brown fox jumps over a lazy dog while registers hold values".split()
    lines = []
    for i in range(n):
        if i % 1000 == 999:
            lines.append("        add $t0, $t1, $t2")
            continue
        length = rng.randrange(40, 81)
        text = "; " + " ".join(rng.choice(words) for _ in range(20))
        lines.append((text * 2)[:length])
    return lines


def pending():
    count = 10922
    return [f"la $t{i % 3}, P{i}" for i in range(count)] + [f"P{i}:" for i in range(count)]


def main(argv):
    rng = random.Random(1)
    shape = argv[1]
    if shape == "program":
        lines, out = program(rng), argv[2]
    elif shape == "labels":
        lines, out = labels(int(argv[2])), argv[3]
    elif shape == "comments":
        lines, out = comments(int(argv[2]), rng), argv[3]
    elif shape == "pending":
        lines, out = pending(), argv[2]
    else:
        sys.exit(__doc__)
    with open(out, "w") as f:
        f.write("\n".join(lines))
        f.write("\n")


if __name__ == "__main__":
    main(sys.argv)
