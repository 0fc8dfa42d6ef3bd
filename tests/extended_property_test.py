#!/usr/bin/env python3
"""The extended language reads the base language as the base language does:
over the fuzzers' seed corpus and random mutations of it, a source that
uses none of the extended language's forms (no 0x, 0b or quoted literal, no
operator between values, no new directive) gets the same status, and on
success the same image, with --extended as without it.

usage: extended_property_test.py ASSEMBLE SOURCE_ROOT [MUTATIONS]"""
import os
import random
import re
import subprocess
import sys
import tempfile

from seed_cases import seeds_and_mutations

ASSEMBLE = os.path.abspath(sys.argv[1])
ROOT = sys.argv[2]
MUTATIONS = int(sys.argv[3]) if len(sys.argv) > 3 else 1500
PIECES = [b",", b" ", b"\t", b"$", b"(", b")", b":", b";", b"\n", b"-", b"9", b"31", b"$t0", b"lopo", b"la",
          b"beq", b".dw", b"x:", b"-3", b"+4", b"4($sp)", b"addi $t0, $t1, "]

# The extended language's own forms: literals (and digits glued to letters,
# which it refuses as malformed numbers), operators (a sign before anything
# but a digit included), new directives, and a name where the base language
# reads a number (a data value, spop's code: it reads as 0 there, as a
# label's value in the extended language), a number where the base
# language reads a label (la's operand), and '.' alone (the address here).
NEW_FORMS = re.compile(rb"0[xXbB]|['\"*/%<>&|^~]|[\w.$)]\s*[-+]|[-+]\s*[^\d\s]|\(\s*[^$\s]|\d[^\d\s,;()]"
                       rb"|\.(equ|org|fill|space|ascii|asciz|include)"
                       rb"|[-+][^\S\n]*$|(\.(word|byte|dw)|spop)[^\S\n]+[^\d\s;+-]"
                       rb"|\bla\b[^\n;]*,\s*[-+\d]|(?<![^\s,(])\.(?![^\s,;)])", re.I | re.M)


def mutate(data, rng):
    data = bytearray(data)
    for _ in range(rng.randint(1, 3)):
        at = rng.randint(0, len(data))
        if rng.random() < 0.4 and data:
            del data[at:at + rng.randint(1, 4)]
        else:
            data[at:at] = rng.choice(PIECES)
    return bytes(data)


def run(args, work):
    return subprocess.run([ASSEMBLE] + args, cwd=work, capture_output=True)


def main():
    failures = compared = images = 0
    with tempfile.TemporaryDirectory() as work:
        cases = seeds_and_mutations(ROOT, work, MUTATIONS, 25, mutate)
        for name, source in cases:
            if NEW_FORMS.search(source):
                continue
            with open(os.path.join(work, "prog.s"), "wb") as f:
                f.write(source)
            base = run(["-o", "base.hex", "prog.s"], work)
            extended = run(["--extended", "-o", "extended.hex", "prog.s"], work)
            compared += 1
            complaint = None
            if base.returncode != extended.returncode:
                complaint = (f"status {base.returncode} without --extended ({base.stderr[:120]!r}), "
                             f"{extended.returncode} with it ({extended.stderr[:120]!r})")
            elif base.returncode == 0:
                images += 1
                with open(os.path.join(work, "base.hex"), "rb") as a, open(os.path.join(work, "extended.hex"), "rb") as b:
                    if a.read() != b.read():
                        complaint = "images differ"
            if complaint:
                failures += 1
                print(f"FAIL {name}: {complaint}\n  source: {source[:200]!r}")
    print(f"{compared - failures} of {compared} sources without the extended forms hold ({images} images compared)")
    return 1 if failures or compared < 100 else 0


if __name__ == "__main__":
    sys.exit(main())
