#!/usr/bin/env python3
"""The extended language's shape, against GNU as on an equivalent file.

Generates a source in the extended language with expressions and constants
on most lines (a chain of .equ constants, instructions whose values are
expressions of them, forward and backward branch targets written as label
plus a constant, data words holding labels and expressions), and the same
program for GNU as (x86-64: the same constants, the same expressions as
immediates, displacements, jump targets and .short data, the same labels).
Counts the instructions each assembler executes with callgrind, and times
the best of a few runs of each.

usage: extended.py ASSEMBLE WORKDIR [--as AS] [--runs N]"""
import argparse
import os
import random
import re
import subprocess
import sys
import time

STATEMENTS = 30000  # one word each: with the constants, 60,000 lines


def sources(rng):
    ours, theirs = [], []
    ours.append(".equ BASE, 3")
    theirs.append(".equ BASE, 3")
    for i in range(STATEMENTS):
        # A constant each line, defined by the last: the chain.
        previous = "BASE" if i == 0 else f"C{i - 1}"
        k = rng.randint(1, 7)
        ours.append(f".equ C{i}, ({previous} * {k} + {i}) & 0xFF")
        theirs.append(f".equ C{i}, ({previous} * {k} + {i}) & 0xFF")
        label = f"L{i}:" if i % 8 == 0 else ""
        kind = i % 4
        if kind == 0:
            ours.append(f"{label} addi $t0, $t1, (C{i} >> 4) - 0b101")
            theirs.append(f"{label} add $((C{i} >> 4) - 0b101), %eax")
        elif kind == 1:
            target = 8 * max(0, i // 8 - 1) if i % 3 else 8 * (i // 8 + 1)
            if target >= STATEMENTS:
                target = 8 * (i // 8)
            ours.append(f"{label} beq $t0, $zero, L{target}+1")
            theirs.append(f"{label} jmp L{target}+1")
        elif kind == 2:
            ours.append(f"{label} lw $t1, (C{i} % 16 - 8)($sp)")
            theirs.append(f"{label} mov (C{i} % 16 - 8)(%rsp), %ecx")
        else:
            ours.append(f"{label} .dw L{8 * (i // 8)} + ~C{i} & 0x7F")
            theirs.append(f"{label} .short L{8 * (i // 8)} + ~C{i} & 0x7F")
    return "\n".join(ours) + "\n", "\n".join(theirs) + "\n"


def instructions(command, cwd):
    out = subprocess.run(["valgrind", "--tool=callgrind", f"--callgrind-out-file={os.devnull}",
                          "--trace-children=yes"] + command,
                         cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    if out.returncode != 0:
        sys.exit(f"{command} failed under callgrind:\n{out.stderr[-2000:]}")
    return sum(int(n) for n in re.findall(r"Collected : (\d+)", out.stderr))


def best_time(command, cwd, runs):
    best = None
    for _ in range(runs):
        start = time.perf_counter()
        subprocess.run(command, cwd=cwd, check=True, stdout=subprocess.DEVNULL)
        elapsed = time.perf_counter() - start
        best = elapsed if best is None else min(best, elapsed)
    return best


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("assemble")
    parser.add_argument("workdir")
    parser.add_argument("--as", dest="gnu_as", default="as")
    parser.add_argument("--runs", type=int, default=5)
    args = parser.parse_args()
    os.makedirs(args.workdir, exist_ok=True)
    ours, theirs = sources(random.Random(25))
    with open(os.path.join(args.workdir, "extended.s"), "w") as f:
        f.write(ours)
    with open(os.path.join(args.workdir, "extended_gnu.s"), "w") as f:
        f.write(theirs)
    lines = ours.count("\n")
    assemble = [os.path.abspath(args.assemble), "--extended", "extended.s"]
    gnu = [args.gnu_as, "-o", "extended_gnu.o", "extended_gnu.s"]
    print(f"{'assembler':<16} {'lines':>7} {'instructions':>15} {'per line':>9} {'best time':>10}")
    figures = {}
    for name, command in (("assemble", assemble), ("GNU as", gnu)):
        count = instructions(command, args.workdir)
        seconds = best_time(command, args.workdir, args.runs)
        figures[name] = (count, seconds)
        print(f"{name:<16} {lines:>7} {count:>15,} {count / lines:9.1f} {seconds * 1000:8.1f} ms", flush=True)
    ratio = figures["GNU as"][0] / figures["assemble"][0]
    print(f"\nGNU as executes {ratio:.1f} times the instructions; "
          f"{'ahead' if figures['assemble'][1] < figures['GNU as'][1] else 'NOT ahead'} in time "
          f"({figures['GNU as'][1] / figures['assemble'][1]:.1f} times as fast)")


if __name__ == "__main__":
    main()
