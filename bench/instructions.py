#!/usr/bin/env python3
"""Counts the machine instructions that assemble executes per source line,
with callgrind, on the benchmark shapes, and prints them with the targets.
Instruction counts do not vary from run to run the way times do.

usage: instructions.py ASSEMBLE WORKDIR [--quick] [--option OPTION]... [--against BASE [--against-name NAME]]

The count is of the whole process (start-up, reading, assembling, writing
the output) divided by the number of lines of the source. With --against,
the program BASE is counted on the same sources too, and each shape's
change against it is printed beside the limit of 1%."""
import argparse
import os
import re
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))

# shape, size (None: the generator's own), target instructions per line
SHAPES = [("program", None, 300), ("labels", 4000000, 300), ("comments", 4000000, 60), ("pending", None, None)]


def instructions(assemble, source, workdir, options):
    out = subprocess.run(["valgrind", "--tool=callgrind", f"--callgrind-out-file={os.devnull}", assemble] + options
                         + [source],
                         cwd=workdir, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    if out.returncode != 0:
        sys.exit(f"assemble {source} failed under callgrind:\n{out.stderr}")
    match = re.search(r"Collected : (\d+)", out.stderr)
    if not match:
        sys.exit(f"no instruction count in callgrind's output:\n{out.stderr}")
    return int(match.group(1))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("assemble")
    parser.add_argument("workdir")
    parser.add_argument("--quick", action="store_true", help="smaller sizes, for a smoke test")
    parser.add_argument("--option", action="append", default=[],
                        help="an option of assemble for every run (e.g. --option=--error-format=gnu)")
    parser.add_argument("--against", help="another build of assemble to compare with")
    parser.add_argument("--against-name", help="what to call it (default: its path)")
    args = parser.parse_args()
    os.makedirs(args.workdir, exist_ok=True)
    assemble = os.path.abspath(args.assemble)

    print(f"{'shape':<9} {'size':>8} {'lines':>9} {'instructions':>15} {'per line':>9} {'target':>7}")
    verdicts, changes = [], []
    against_name = args.against_name or args.against
    for shape, n, target in SHAPES:
        if args.quick and n is not None:
            n //= 1000
        name = f"{shape}{'' if n is None else n}.s"
        path = os.path.join(args.workdir, name)
        if not os.path.exists(path):
            subprocess.run([sys.executable, os.path.join(HERE, "generate.py"), shape]
                           + ([] if n is None else [str(n)]) + [path], check=True)
        with open(path, "rb") as f:
            lines = sum(1 for _ in f)
        count = instructions(assemble, path, args.workdir, args.option)
        per_line = count / lines
        shown_target = f"{target:>7}" if target else f"{'-':>7}"
        print(f"{shape:<9} {n if n else '-':>8} {lines:>9} {count:>15,} {per_line:9.1f} {shown_target}", flush=True)
        if args.against:
            base = instructions(os.path.abspath(args.against), path, args.workdir, args.option)
            change = (count - base) / base * 100
            changes.append(f"  {shape:<9} {base:>15,} -> {count:>15,}  {change:+6.2f}%  "
                           f"{'within 1%' if change <= 1 else 'MORE THAN 1%'}")
        if target and not args.quick:
            verdicts.append(f"  {shape} <= {target} per line: {per_line:.1f}  {'met' if per_line <= target else 'NOT MET'}")
    if changes:
        print()
        print(f"against {against_name}:")
        print("\n".join(changes))
    if verdicts:
        print()
        print("targets:")
        print("\n".join(verdicts))


if __name__ == "__main__":
    main()
