#!/usr/bin/env python3
"""Runs two assemble programs case by case and reports every case whose
standard output, standard error, exit status or output files differ.

usage: compare.py REF_ASSEMBLE NEW_ASSEMBLE WORKDIR [--mutations N] [--seed S]
                  [--quick] [--jobs J] [--show K]

bench/compare builds the two programs and calls this; it can also be run
alone on any two builds. The cases, all written into WORKDIR/cases:
  - the benchmark shapes of bench/generate.py (smaller sizes than bench/run,
    so the whole comparison takes a few minutes),
  - the example programs,
  - sources at the limits: branch distances, the address limits, a full
    memory, many waiting names, odd line ends, long lines,
  - the fuzzer seeds (fuzz/make_seeds.py),
  - N random mutations of those seeds (default 3,000), drawn from --seed
    (default 1), so the same options on the same seeds give the same cases
    (the seeds come from the test tables: new rows there change them).
Each case runs plain (`assemble NAME.s`), with `-W -l NAME.lst -m NAME.map`
and with each `-f FORMAT`. Both programs run in the same folder with the
same arguments, one after the other, so that any path they print is the
same. Exit status 0 when nothing differs, 1 otherwise, with the first
difference of each of the first K differing cases (default 8)."""
import argparse
import filecmp
import multiprocessing
import os
import random
import re
import shutil
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
FORMATS = ["hex", "logisim", "readmemh", "mif", "coe", "bin"]
SOURCE = "prog.s"
TIMEOUT = 120  # seconds for one run; the largest shape takes well under one


def variants():
    """The argument lists that every case runs with, by name."""
    stem = SOURCE.split(".")[0]
    yield "plain", [SOURCE]
    yield "-W -l -m", ["-W", "-l", stem + ".lst", "-m", stem + ".map", SOURCE]
    for image_format in FORMATS:
        yield f"-f {image_format}", ["-f", image_format, SOURCE]


# ---- the cases ----

def bench_shapes(folder, quick):
    n = 10000 if quick else 1000000
    shapes = [("program", None), ("pending", None), ("labels", n), ("comments", n)]
    cases = []
    for shape, size in shapes:
        name = f"bench-{shape}{'' if size is None else size}"
        path = os.path.join(folder, name + ".s")
        subprocess.run([sys.executable, os.path.join(HERE, "generate.py"), shape]
                       + ([] if size is None else [str(size)]) + [path], check=True)
        cases.append((name, path))
    return cases


def examples(folder):
    cases = []
    for entry in sorted(os.listdir(os.path.join(ROOT, "examples"))):
        if entry.endswith(".s"):
            path = os.path.join(folder, "example-" + entry)
            shutil.copyfile(os.path.join(ROOT, "examples", entry), path)
            cases.append(("example-" + entry[:-2], path))
    return cases


def edges(folder):
    """Sources at the limits that the seeds reach only by luck: branch
    distances, the low-field and la address limits, a full memory, waiting
    names, line ends and sizes."""
    def noops(n):
        return "noop\n" * n

    def zeros(n):
        return ".dw 0\n" * n
    texts = []
    for n in range(13, 18):
        texts += ["top: " + noops(n) + "beq $t0, $t0, top", "beq $t0, $t0, far\n" + noops(n) + "far: halt",
                  "beq $t0, $t0, L\nbeq $t0, $t0, L\n" + noops(n) + "L: halt"]
    for n in range(29, 34):
        texts += [noops(n) + "L: addi $t0, $t0, L", "lw $t0, L($zero)\n" + noops(n) + "L: .dw 9",
                  "addi $t0, $t0, L\nbeq $t0, $t0, L\n" + noops(n) + "L: halt", noops(n) + "sw $t0, L($zero)\nL: halt"]
    for n in (285, 291, 4089, 4090, 4095, 4096, 4097, 8191, 8192):
        texts += [zeros(n) + "L: la $t0, L", "la $ra, L\n" + zeros(n) + "L: halt", zeros(n) + "L: la $zero, L"]
    texts += [noops(65535), noops(65536), noops(65537), noops(65536) + "halt", noops(65536) + ".dw 1",
              noops(65535) + ".dw -2\nafter:\n; after a full memory", noops(65536) + "add $t0, $t1, $bad",
              noops(65536) + "beq $t0, $t0, nowhere", noops(65530) + "L: la $t0, L", noops(65531) + "L: la $t0, L",
              noops(65535) + "beq $t0, $t0, end\nend:", "addi $t0, $t0, end\n" + noops(65535) + "end:",
              noops(65530) + "la $t1, end\nend:", "top: " + noops(40000) + "beq $t0, $t0, top"]
    count = 3000
    references = "".join(f"la $t{i % 3}, N{i}\n" for i in range(count))
    definitions = "".join(f"N{i}:\n" for i in range(count))
    texts += [references + definitions, references + definitions.replace("N1234:\n", ""),
              references + definitions.replace("N0:\n", ""), references + definitions + definitions]
    texts += ["L: noop\nL: halt\naddi $t0, $t0, L", "1x: halt\nbeq $t0, $t0, 1x", "-x: halt",
              "q" * 5000 + ": halt\nbeq $t0, $t0, " + "q" * 5000, "beq $t0, $t0, " + "q" * 5000 + "\n",
              "", "\n", "halt", "halt\r\nnoop\r\n", "halt\rnoop\r", "halt\n\0noop\n", "\n" * 100000 + "halt",
              "; " + "x" * 200000 + "\nhalt", "noop " * 20000, "\t halt \t\n", "\xef\xbb\xbfhalt\n"]
    for value in ("65535", "65536", "-32768", "-32769", "0xFFFF", "0x10000", "255", "256", "-128", "-129"):
        texts += [f".word {value}", f".byte {value}", f".dw {value}", f".dw {value}, 1, 2"]
    texts += ["lw $t0, 4($sp", "addi $t0, $t0, 0x10", ".dw 1, 2, 3", "add $t0, $t1, $t2, $t3", "addi $t0, $t0, 15",
              "addi $t0, $t0, 16", "addi $t0, $t0, -16", "addi $t0, $t0, -17", "spop 3", "spop 4", "jalr $ra, $t0, x"]
    cases = []
    for i, text in enumerate(texts):
        name = f"edge{i:03d}"
        path = os.path.join(folder, name + ".s")
        with open(path, "wb") as f:
            f.write(text.encode("latin-1"))
        cases.append((name, path))
    return cases


def seeds(folder):
    subprocess.run([sys.executable, os.path.join(ROOT, "fuzz", "make_seeds.py"), folder],
                   check=True, stdout=subprocess.DEVNULL)
    return [(entry[:-2], os.path.join(folder, entry)) for entry in sorted(os.listdir(folder))]


def dictionary():
    """The fuzzer's dictionary words, as bytes."""
    words = []
    with open(os.path.join(ROOT, "fuzz", "assemble.dict"), encoding="latin-1") as f:
        for line in f:
            match = re.match(r'^\s*(?:\w+=)?"((?:[^"\\]|\\.)*)"\s*$', line)
            if match:
                words.append(match.group(1).encode("latin-1").decode("unicode_escape").encode("latin-1"))
    return words


NUMBERS = [b"0", b"1", b"-1", b"7", b"-8", b"15", b"16", b"-16", b"-17", b"31", b"32", b"32767", b"32768",
           b"-32768", b"-32769", b"65535", b"65536", b"0x7fff", b"0xFFFF", b"0x10000", b"0b1", b"012",
           b"99999999999999999999", b"-0", b"0x", b"-"]
BYTES = [b"\0", b"\r", b"\t", b"\n", b"\xff", b"\x80", b" ", b"\\", b"'", b'"', b"$", b"-", b"+", b"."]


def mutate(rng, data, corpus, words):
    """One to four random edits of `data`, mostly one, since each edit
    tends to turn a source that assembles into one that stops at an error:
    the kinds of damage a fuzzer does, plus splices of two seeds and swaps
    of whole lines."""
    for _ in range(rng.choice([1, 1, 1, 1, 1, 1, 2, 2, 3, 4])):
        kind = rng.randrange(10)
        at = rng.randint(0, len(data))
        if kind == 0 and data:  # replace one byte
            at = min(at, len(data) - 1)
            byte = rng.randrange(256) if rng.randrange(4) == 0 else rng.randrange(32, 127)
            data = data[:at] + bytes([byte]) + data[at + 1:]
        elif kind == 1:  # insert a dictionary word
            data = data[:at] + rng.choice(words) + data[at:]
        elif kind == 2:  # insert a byte that ends or escapes tokens
            data = data[:at] + rng.choice(BYTES) + data[at:]
        elif kind == 3 and data:  # delete a span
            data = data[:at] + data[at + rng.randint(1, 16):]
        elif kind == 4:  # replace a number by one near a limit
            numbers = list(re.finditer(rb"-?(?:0[xXbB])?[0-9A-Fa-f]+", data))
            if numbers:
                m = rng.choice(numbers)
                data = data[:m.start()] + rng.choice(NUMBERS) + data[m.end():]
        elif kind == 5:  # duplicate a line
            lines = data.split(b"\n")
            i = rng.randrange(len(lines))
            lines.insert(i, lines[i])
            data = b"\n".join(lines)
        elif kind == 6:  # swap two lines
            lines = data.split(b"\n")
            i, j = rng.randrange(len(lines)), rng.randrange(len(lines))
            lines[i], lines[j] = lines[j], lines[i]
            data = b"\n".join(lines)
        elif kind == 7:  # splice: this seed's start, another's end
            other = rng.choice(corpus)
            data = data[:at] + other[rng.randint(0, len(other)):]
        elif kind == 8 and data:  # drop the last line end, or add one
            data = data[:-1] if data.endswith(b"\n") else data + b"\n"
        elif kind == 9:  # repeat a line, to push references out of range
            lines = data.split(b"\n")
            i = rng.randrange(len(lines))
            lines[i:i] = [lines[i]] * rng.randint(2, 40)
            data = b"\n".join(lines)
    return data[:16384]


def mutations(folder, seed_cases, count, seed):
    rng = random.Random(seed)
    corpus = []
    for _, path in seed_cases:
        with open(path, "rb") as f:
            corpus.append(f.read())
    words = dictionary()
    cases = []
    for i in range(count):
        name = f"mutation{i:04d}"
        path = os.path.join(folder, name + ".s")
        with open(path, "wb") as f:
            f.write(mutate(rng, rng.choice(corpus), corpus, words))
        cases.append((name, path))
    return cases


# ---- running one case ----

def run(program, arguments, folder, source):
    os.makedirs(folder)
    try:
        os.link(source, os.path.join(folder, SOURCE))
    except OSError:
        shutil.copyfile(source, os.path.join(folder, SOURCE))
    try:
        done = subprocess.run([program, *arguments], cwd=folder, stdin=subprocess.DEVNULL,
                              capture_output=True, timeout=TIMEOUT)
        status = done.returncode if done.returncode >= 0 else f"killed by signal {-done.returncode}"
        return done.stdout, done.stderr, status
    except subprocess.TimeoutExpired as e:
        return e.stdout or b"", e.stderr or b"", f"no exit within {TIMEOUT} s"


def first_difference(a, b):
    """Where two byte strings first differ, with a little of each side."""
    at = next((i for i in range(min(len(a), len(b))) if a[i] != b[i]), min(len(a), len(b)))
    start = max(0, at - 40)
    return (f"first difference at byte {at} (sizes {len(a)} and {len(b)}):\n"
            f"      ref: {a[start:at + 60]!r}\n      new: {b[start:at + 60]!r}")


def file_first_difference(a, b):
    with open(a, "rb") as fa, open(b, "rb") as fb:
        offset = 0
        while True:
            ca, cb = fa.read(1 << 20), fb.read(1 << 20)
            if ca != cb or not ca:
                break
            offset += len(ca)
        size_a, size_b = os.path.getsize(a), os.path.getsize(b)
    text = first_difference(ca, cb)
    text = re.sub(r"at byte (\d+) \(sizes \d+ and \d+\)",
                  lambda m: f"at byte {offset + int(m.group(1))} (sizes {size_a} and {size_b})", text)
    return text


def outputs(folder):
    """The files a run left, with their permission bits."""
    return {entry: os.stat(os.path.join(folder, entry)).st_mode & 0o7777
            for entry in os.listdir(folder) if entry != SOURCE}


def compare_case(job):
    """Runs one case in every variant with both programs; returns the
    differences as (case, variant, text), the number of runs and the
    reference's exit status on the plain run."""
    name, source, ref, new, workdir = job
    base = os.path.join(workdir, "runs", name)
    found = []
    runs = 0
    plain_status = None
    for variant, arguments in variants():
        ref_folder, new_folder = os.path.join(base, "ref"), os.path.join(base, "run")
        shutil.rmtree(base, ignore_errors=True)
        # Both in the same folder: the first run's folder is moved aside.
        ref_result = run(ref, arguments, new_folder, source)
        os.rename(new_folder, ref_folder)
        new_result = run(new, arguments, new_folder, source)
        runs += 2
        if plain_status is None:
            plain_status = ref_result[2]
        for what, a, b in zip(("standard output", "standard error"), ref_result, new_result):
            if a != b:
                found.append((name, variant, f"{what} differs, {first_difference(a, b)}"))
        if ref_result[2] != new_result[2]:
            found.append((name, variant, f"exit status differs: ref {ref_result[2]}, new {new_result[2]}"))
        ref_files, new_files = outputs(ref_folder), outputs(new_folder)
        for entry in sorted(set(ref_files) | set(new_files)):
            if entry not in new_files:
                found.append((name, variant, f"only ref wrote {entry}"))
            elif entry not in ref_files:
                found.append((name, variant, f"only new wrote {entry}"))
            elif ref_files[entry] != new_files[entry]:
                found.append((name, variant, f"{entry}: permissions {ref_files[entry]:o} and {new_files[entry]:o}"))
            elif not filecmp.cmp(os.path.join(ref_folder, entry), os.path.join(new_folder, entry), shallow=False):
                found.append((name, variant, f"{entry} differs, "
                              + file_first_difference(os.path.join(ref_folder, entry),
                                                      os.path.join(new_folder, entry))))
    shutil.rmtree(base, ignore_errors=True)
    return found, runs, plain_status


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("ref")
    parser.add_argument("new")
    parser.add_argument("workdir")
    parser.add_argument("--mutations", type=int, default=None, help="random mutations of the seeds (3000)")
    parser.add_argument("--seed", type=int, default=1, help="random seed of the mutations (1)")
    parser.add_argument("--quick", action="store_true",
                        help="small benchmark shapes and 300 mutations unless --mutations says otherwise")
    parser.add_argument("--jobs", type=int, default=min(6, os.cpu_count() or 1), help="parallel cases (6)")
    parser.add_argument("--show", type=int, default=8, help="differing cases shown in full (8)")
    args = parser.parse_args()
    if args.mutations is None:
        args.mutations = 300 if args.quick else 3000
    ref, new = os.path.abspath(args.ref), os.path.abspath(args.new)
    for program in (ref, new):
        if not os.access(program, os.X_OK):
            sys.exit(f"{program}: not an executable")

    start = time.monotonic()
    workdir = os.path.abspath(args.workdir)
    folders = {kind: os.path.join(workdir, "cases", kind)
               for kind in ("bench", "examples", "edges", "seeds", "mutations")}
    for folder in folders.values():
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(folder)
    shutil.rmtree(os.path.join(workdir, "runs"), ignore_errors=True)
    seed_cases = seeds(folders["seeds"])
    edge_cases = edges(folders["edges"])
    cases = (bench_shapes(folders["bench"], args.quick) + examples(folders["examples"]) + edge_cases + seed_cases
             + mutations(folders["mutations"], seed_cases, args.mutations, args.seed))
    order = {name: i for i, (name, _) in enumerate(cases)}
    variant_count = sum(1 for _ in variants())
    print(f"{len(cases)} cases ({len(edge_cases)} at limits, {len(seed_cases)} seeds, "
          f"{args.mutations} mutations from seed {args.seed}), "
          f"{variant_count} variants each, {args.jobs} at a time", flush=True)

    # The largest cases first, so that none is left running alone at the end.
    jobs = sorted(((name, path, ref, new, workdir) for name, path in cases), key=lambda j: -os.path.getsize(j[1]))
    differences, runs, cases_differing, statuses = [], 0, set(), {}
    with multiprocessing.Pool(args.jobs) as pool:
        for found, count, status in pool.imap_unordered(compare_case, jobs):
            runs += count
            statuses[status] = statuses.get(status, 0) + 1
            differences += found
            cases_differing.update(name for name, _, _ in found)
    shutil.rmtree(os.path.join(workdir, "runs"), ignore_errors=True)
    differences.sort(key=lambda d: order[d[0]])

    seconds = time.monotonic() - start
    # How many cases assemble and how many stop at an error, so that a run
    # where nearly every case fails the same way shows itself.
    print("plain runs of the reference: " + ", ".join(f"{count} exit {status}" for status, count
                                                       in sorted(statuses.items(), key=lambda s: str(s[0]))))
    if not differences:
        print(f"no difference: {len(cases)} cases, {runs} runs, {seconds:.0f} s")
        return 0
    print(f"{len(cases_differing)} of {len(cases)} cases differ ({len(differences)} differences, "
          f"{runs} runs, {seconds:.0f} s); the sources are in {os.path.join(workdir, 'cases')}")
    # The first difference of each of the first cases, with the variants
    # in which that case differs.
    by_case = {}
    for name, variant, text in differences:
        by_case.setdefault(name, []).append((variant, text))
    for name in list(by_case)[:args.show]:
        found = by_case[name]
        shown = list(dict.fromkeys(variant for variant, _ in found))
        print(f"  {name}.s, {len(found)} difference(s), in {', '.join(shown)}; the first, [{found[0][0]}]:\n"
              f"    {found[0][1]}")
    if len(by_case) > args.show:
        rest = list(by_case)[args.show:]
        print(f"  and {len(rest)} more cases: " + " ".join(rest[:40]) + (" ..." if len(rest) > 40 else ""))
    return 1


if __name__ == "__main__":
    sys.exit(main())
