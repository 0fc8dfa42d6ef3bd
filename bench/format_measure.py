#!/usr/bin/env python3
"""Times assemble-format against assemble on the same benchmark sources:
the labels shape of 4M lines and the program shape (65,536 words), each as
generate.py writes it and, for the program, also with every line out of
the layout (mnemonics in capitals, no blanks after commas), so that every
line is laid out and checked. Prints a table of median times and the
ratio, against the target of 3 for the two shapes as generated; the row of
the program out of layout has no target (each of its lines is assembled
three times: read, its original checked, its layout checked).

usage: format_measure.py ASSEMBLE ASSEMBLE_FORMAT WORKDIR [--runs N] [--quick]"""
import argparse
import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from measure import timed  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
TARGET = 3.0


def messy(line):
    """`line` out of the layout, as a student might write it."""
    line = re.sub(r"^(\S+:) +", r"  \1", line)
    line = re.sub(r", ", ",", line.strip())
    return re.sub(r"^(\s*(?:\S+:)?\s*)([a-z.]+)", lambda m: m.group(1) + m.group(2).upper(), line)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("assemble")
    parser.add_argument("assemble_format")
    parser.add_argument("workdir")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--quick", action="store_true", help="smaller sizes, for a smoke test")
    args = parser.parse_args()
    os.makedirs(args.workdir, exist_ok=True)
    labels = 4000 if args.quick else 4000000

    sources = []
    for shape, extra in (("labels", [str(labels)]), ("program", [])):
        path = os.path.join(args.workdir, f"{shape}.s")
        subprocess.run([sys.executable, os.path.join(HERE, "generate.py"), shape, *extra, path], check=True)
        sources.append((f"{shape} {labels // 1000000 or labels}{'M' if labels >= 1000000 else ''}"
                        if shape == "labels" else shape, path, TARGET))
    program = sources[-1][1]
    scrambled = os.path.join(args.workdir, "program-messy.s")
    with open(program) as f, open(scrambled, "w") as out:
        out.writelines(messy(line.rstrip("\n")) + "\n" for line in f)
    sources.append(("program, every line out of layout", scrambled, None))

    print(f"{'source':<34} {'lines':>9} {'assemble s':>11} {'format s':>9} {'ratio':>6} {'target':>7} "
          f"{'lines changed':>14}")
    worst = 0.0
    for name, path, target in sources:
        with open(path, "rb") as f:
            text = f.read()
        lines = text.count(b"\n")
        formatted = subprocess.run([args.assemble_format, path], capture_output=True, check=True).stdout
        changed = sum(a != b for a, b in zip(text.split(b"\n"), formatted.split(b"\n")))
        assemble_seconds, _ = timed([args.assemble, "-o", os.path.join(args.workdir, "out.hex"), path], args.runs)
        format_seconds, _ = timed([args.assemble_format, path], args.runs)
        ratio = format_seconds / assemble_seconds
        if target is not None:
            worst = max(worst, ratio)
        print(f"{name:<34} {lines:>9} {assemble_seconds:>11.3f} {format_seconds:>9.3f} {ratio:>6.2f} "
              f"{'<= ' + str(target) if target else '-':>7} {changed:>14}")
    print(f"worst ratio of the shapes {worst:.2f}: {'within' if worst <= TARGET else 'OUTSIDE'} the target of {TARGET}")
    return 0 if worst <= TARGET else 1


if __name__ == "__main__":
    sys.exit(main())
