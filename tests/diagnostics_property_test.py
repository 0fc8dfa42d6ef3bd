#!/usr/bin/env python3
"""Diagnostics agree with the plain run, over the fuzzers' seed corpus and
random mutations of it:
- with --error-format=gnu and json, the one error names the same line as
  the plain run's one message; with --max-errors=0 they name it too,
  among errors written in line order; and with --max-errors=0 alone the
  first message is that message, byte for byte (the headlines of gnu and
  json name the fault more sharply, so they are not compared);
- a source with no error gives the same image, listing and map in every
  mode.

usage: diagnostics_property_test.py ASSEMBLE SOURCE_ROOT [MUTATIONS]"""
import json
import os
import random
import re
import subprocess
import sys
import tempfile

from seed_cases import seeds_and_mutations

ASSEMBLE = os.path.abspath(sys.argv[1])
ROOT = sys.argv[2]
MUTATIONS = int(sys.argv[3]) if len(sys.argv) > 3 else 600
PIECES = [b",", b" ", b"\t", b"$", b"(", b")", b":", b";", b"\n", b"\r\n", b"-", b"9", b"31", b"$t0", b"$t5",
          b"lopo", b"nop", b"la", b"beq", b".dw", b"x:"]
COMPARED = {"errors": 0, "images": 0}
MODES = [["--error-format=gnu"], ["--error-format=json"], ["--max-errors=0"], ["--max-errors=3", "--error-format=json"]]
LISTING = ["-l", "other.lst", "-m", "other.map"]


def run(args, work):
    return subprocess.run([ASSEMBLE] + args, cwd=work, capture_output=True)


def mutate(data, rng):
    data = bytearray(data)
    for _ in range(rng.randint(1, 3)):
        at = rng.randint(0, len(data))
        choice = rng.random()
        if choice < 0.4 and data:
            del data[at:at + rng.randint(1, 4)]
        elif choice < 0.8:
            data[at:at] = rng.choice(PIECES)
        else:
            lines = bytes(data).split(b"\n")
            if len(lines) > 1:
                i = rng.randrange(len(lines))
                lines.insert(rng.randrange(len(lines)), lines[i])
            data = bytearray(b"\n".join(lines))
    return bytes(data)


def check(source, work):
    """The complaint about `source`, or None; counts what was compared."""
    with open(os.path.join(work, "prog.s"), "wb") as f:
        f.write(source)
    plain = run(["prog.s"], work)
    gnu = run(["--max-errors=0", "--error-format=gnu", "--color=never", "prog.s"], work)
    if gnu.returncode != plain.returncode:
        return f"status {gnu.returncode} in gnu format, {plain.returncode} plain"
    if plain.returncode == 0:
        with open(os.path.join(work, "prog.hex"), "rb") as f:
            image = f.read()
        outputs = []
        for mode in [[]] + MODES:
            other = run(mode + ["-o", "other.hex"] + LISTING + ["prog.s"], work)
            if other.returncode != 0:
                return f"status {other.returncode} with {mode}"
            found = []
            for name in ("other.hex", "other.lst", "other.map"):
                with open(os.path.join(work, name), "rb") as f:
                    found.append(f.read())
            if found[0] != image:
                return f"image differs with {mode}"
            if outputs and found != outputs:
                return f"listing or map differs with {mode}"
            outputs = outputs or found
        COMPARED["images"] += 1
        return None
    message = plain.stderr.decode("latin-1")
    match = re.match(r"(?:Line )?(\d+): (.*)\n", message)
    if not match:
        return None  # a message about no line (out of memory names one; none expected here)
    line = int(match.group(1))
    first_only = run(["--error-format=gnu", "--color=never", "prog.s"], work)
    first = re.search(r"^prog\.s:(\d+):(?:\d+:)? error: (.*)$", first_only.stderr.decode("latin-1"), re.M)
    if not first:
        return f"no error in gnu output:\n{first_only.stderr[:300]!r}"
    if int(first.group(1)) != line:
        return f"gnu names line {first.group(1)}, plain line {line}"
    one = [d for d in json.loads(run(["--error-format=json", "prog.s"], work).stderr) if d["severity"] == "error"]
    if [d["line"] for d in one] != [line]:
        return f"json names lines {[d['line'] for d in one]}, plain line {line}"
    every_line = [int(found) for found in
                  re.findall(r"^prog\.s:(\d+):(?:\d+:)? error: ", gnu.stderr.decode("latin-1"), re.M)]
    codes = json.loads(run(["--max-errors=0", "--error-format=json", "prog.s"], work).stderr)
    placed = [d["line"] or float("inf") for d in codes]
    if line not in every_line or every_line != sorted(every_line):
        return f"gnu names lines {every_line}, plain line {line}"
    if placed != sorted(placed) or line not in [d["line"] for d in codes if d["severity"] == "error"]:
        return f"json names lines {placed}, plain line {line}"
    every = run(["--max-errors=0", "prog.s"], work).stderr.decode("latin-1")
    if not every.startswith(message):
        return f"--max-errors=0 begins {every[:200]!r}, plain says {message!r}"
    COMPARED["errors"] += 1
    return None


def main():
    failures = 0
    checked = 0
    with tempfile.TemporaryDirectory() as work:
        cases = seeds_and_mutations(ROOT, work, MUTATIONS, 19, mutate)
        for name, source in cases:
            complaint = check(source, work)
            checked += 1
            if complaint:
                failures += 1
                print(f"FAIL {name}: {complaint}\n  source: {source[:200]!r}")
    print(f"{checked - failures} of {checked} sources hold ({COMPARED['errors']} first errors and "
          f"{COMPARED['images']} images compared)")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
