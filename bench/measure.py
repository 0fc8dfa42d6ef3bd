#!/usr/bin/env python3
"""Times assemble, wc -l and cat on the benchmark shapes and prints one
table, the scaling ratios, a table of the options on the largest shapes
(-W, and -l with -m, whose outputs go into WORKDIR) and the targets.

usage: measure.py ASSEMBLE WORKDIR [--runs N] [--quick]

Each command runs once to warm up, then N times (default 5); the median of
the whole-process wall times is shown, with the peak resident memory that
the kernel reports for the process (getrusage of the child)."""
import argparse
import os
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))


def run_once(argv, quiet=False):
    """One run; `quiet` sends standard error away too (warnings)."""
    devnull = os.open(os.devnull, os.O_WRONLY)
    actions = [(os.POSIX_SPAWN_DUP2, devnull, 1)] + ([(os.POSIX_SPAWN_DUP2, devnull, 2)] if quiet else [])
    start = time.perf_counter()
    pid = os.posix_spawn(argv[0], argv, os.environ, file_actions=actions)
    _, status, _ = os.wait4(pid, 0)
    elapsed = time.perf_counter() - start
    os.close(devnull)
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"{' '.join(argv)} failed with status {os.waitstatus_to_exitcode(status)}")
    return elapsed


def peak_memory(argv):
    """Peak resident bytes, from /usr/bin/time: a child spawned by Python
    would count Python's own pages until it runs the program."""
    out = subprocess.run(["/usr/bin/time", "-f", "%M", *argv], stdout=subprocess.DEVNULL,
                         stderr=subprocess.PIPE, text=True, check=True)
    return int(out.stderr.strip().splitlines()[-1]) * 1024


def timed(argv, runs, quiet=False):
    run_once(argv, quiet)  # warm-up: page cache, dynamic loader
    seconds = statistics.median(run_once(argv, quiet) for _ in range(runs))
    return seconds, peak_memory(argv)


def which(name):
    for d in os.environ["PATH"].split(":"):
        p = os.path.join(d, name)
        if os.access(p, os.X_OK):
            return p
    sys.exit(f"{name} not found")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("assemble")
    parser.add_argument("workdir")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--quick", action="store_true", help="smaller sizes, for a smoke test")
    args = parser.parse_args()
    os.makedirs(args.workdir, exist_ok=True)
    M = 1000 if args.quick else 1000000

    shapes = [("program", None), ("pending", None), ("labels", 1 * M), ("labels", 2 * M), ("labels", 4 * M),
              ("comments", 1 * M), ("comments", 4 * M)]
    wc, cat = which("wc"), which("cat")
    empty = os.path.join(args.workdir, "empty.s")
    open(empty, "w").close()
    _, baseline_rss = timed([args.assemble, empty], args.runs)

    rows = {}
    print(f"{'shape':<9} {'size':>8} {'bytes':>11} {'median s':>9} {'MB/s':>8} {'x wc -l':>8} "
          f"{'cat s':>7} {'peak MB':>8} {'B/label':>8}")
    for shape, n in shapes:
        name = f"{shape}{'' if n is None else n}.s"
        path = os.path.join(args.workdir, name)
        if not os.path.exists(path):
            subprocess.run([sys.executable, os.path.join(HERE, "generate.py"), shape]
                           + ([] if n is None else [str(n)]) + [path], check=True)
        size = os.path.getsize(path)
        seconds, rss = timed([args.assemble, path], args.runs)
        wc_seconds, _ = timed([wc, "-l", path], args.runs)
        cat_seconds, _ = timed([cat, path], args.runs)
        labels = n if shape == "labels" else (10922 if shape == "pending" else None)
        per_label = f"{(rss - baseline_rss) / labels:8.1f}" if labels else f"{'-':>8}"
        rows[(shape, n)] = (seconds, rss, wc_seconds, size)
        print(f"{shape:<9} {n if n else '-':>8} {size:>11} {seconds:9.4f} {size / seconds / 1e6:8.1f} "
              f"{seconds / wc_seconds:8.2f} {cat_seconds:7.4f} {rss / 2**20:8.1f} {per_label}", flush=True)

    print()
    print("options, on the largest shapes (ratio: time with the options / time without):")
    print(f"{'shape':<9} {'size':>8} {'options':<8} {'median s':>9} {'ratio':>6} {'peak MB':>8} {'out MB':>7}")
    option_rows = {}
    for shape, n in [("program", None), ("labels", 4 * M), ("comments", 4 * M)]:
        name = f"{shape}{'' if n is None else n}"
        path = os.path.join(args.workdir, name + ".s")
        listing = os.path.join(args.workdir, name + ".lst")
        symbol_map = os.path.join(args.workdir, name + ".map")
        for label, options in [("-W", ["-W"]), ("-l -m", ["-l", listing, "-m", symbol_map])]:
            seconds, rss = timed([args.assemble, *options, path], args.runs, quiet=True)
            out_bytes = sum(os.path.getsize(f) for f in (listing, symbol_map) if label != "-W" and os.path.exists(f))
            ratio = seconds / rows[(shape, n)][0]
            option_rows[(shape, n, label)] = ratio
            print(f"{shape:<9} {n if n else '-':>8} {label:<8} {seconds:9.4f} {ratio:6.2f} {rss / 2**20:8.1f} "
                  f"{out_bytes / 2**20:7.1f}", flush=True)
        for f in (listing, symbol_map):
            if os.path.exists(f):
                os.remove(f)

    print()
    print(f"baseline peak memory (empty source): {baseline_rss / 2**20:.1f} MB")
    t = {k: v[0] for k, v in rows.items()}
    print(f"labels scaling: time(2M)/time(1M) = {t[('labels', 2 * M)] / t[('labels', 1 * M)]:.2f}, "
          f"time(4M)/time(2M) = {t[('labels', 4 * M)] / t[('labels', 2 * M)]:.2f}")

    def verdict(ok):
        return "met" if ok else "NOT MET"
    comments = rows[("comments", 4 * M)]
    labels4 = rows[("labels", 4 * M)]
    program = rows[("program", None)]
    pending = rows[("pending", None)]
    print()
    print("targets:")
    print(f"  comments 4M <= 2x wc -l: {comments[0] / comments[2]:.2f}x  {verdict(comments[0] <= 2 * comments[2])}")
    print(f"  labels 4M <= 25x wc -l: {labels4[0] / labels4[2]:.2f}x  {verdict(labels4[0] <= 25 * labels4[2])}")
    r1 = t[('labels', 2 * M)] / t[('labels', 1 * M)]
    r2 = t[('labels', 4 * M)] / t[('labels', 2 * M)]
    print(f"  labels scaling <= 2.1: {r1:.2f}, {r2:.2f}  {verdict(r1 <= 2.1 and r2 <= 2.1)}")
    limit = 48 * 4 * M + 16 * 2**20
    print(f"  labels 4M peak <= 48 B/label + 16 MB ({limit / 2**20:.1f} MB): {labels4[1] / 2**20:.1f} MB  "
          f"{verdict(labels4[1] <= limit)}")
    print(f"  program <= 3x wc -l: {program[0] / program[2]:.2f}x  {verdict(program[0] <= 3 * program[2])}")
    program_per_word = program[0] / 65536
    pending_per_word = pending[0] / 65532
    print(f"  pending per word <= program per word: {pending_per_word * 1e9:.1f} ns vs "
          f"{program_per_word * 1e9:.1f} ns  {verdict(pending_per_word <= program_per_word)}")
    for (shape, n, label), ratio in option_rows.items():
        if label == "-l -m":
            print(f"  {shape}{' ' + str(n // M) + 'M' if n else ''} with -l -m <= 2x without: {ratio:.2f}x  "
                  f"{verdict(ratio <= 2)}")


if __name__ == "__main__":
    main()
