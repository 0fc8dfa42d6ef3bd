#!/usr/bin/env python3
"""Peak memory of the assembler on sources of NUL bytes, under 256 MiB of
address space (as prlimit --as=256M): a sparse file of 2 GiB, 2 GiB
through a pipe, and /dev/zero, which never ends, stopped after a few
seconds. What follows a line's first NUL is read and let go, so each stays
a few megabytes. Usage: source_memory.py ASSEMBLE [--seconds N]"""
import argparse
import os
import signal
import subprocess
import tempfile
import time

LIMIT = 256 << 20
GIB2 = 2 << 30


def measure(name, argv, cwd, stdin=None, seconds=None):
    start = time.monotonic()
    process = subprocess.Popen(["prlimit", "--as=%d" % LIMIT, "--"] + argv, cwd=cwd, stdin=stdin,
                               stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    if stdin is not None:
        stdin.close()
    # The program's own high-water mark (VmHWM), read while it runs: the
    # peak that wait4 reports would count the memory of the process it was
    # started from.
    peak_kb = 0
    stopped = False
    while process.poll() is None:
        try:
            with open("/proc/%d/status" % process.pid) as status:
                for line in status:
                    if line.startswith("VmHWM:"):
                        peak_kb = max(peak_kb, int(line.split()[1]))
        except OSError:
            pass
        if seconds is not None and time.monotonic() - start > seconds:
            process.send_signal(signal.SIGTERM)
            process.wait()
            stopped = True
        time.sleep(0.01)
    message = process.stderr.read().decode(errors="replace").strip() or "-"
    ending = "stopped after %d s" % seconds if stopped else "exit %d" % process.returncode
    print("%-34s %8.2f s %10.1f MB peak   %-20s %s" % (name, time.monotonic() - start, peak_kb / 1024,
                                                      ending, message))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("assemble")
    parser.add_argument("--seconds", type=int, default=5)
    args = parser.parse_args()
    program = os.path.abspath(args.assemble)
    with tempfile.TemporaryDirectory() as folder:
        sparse = os.path.join(folder, "zeros.s")
        with open(sparse, "wb") as file:
            file.truncate(GIB2)
        os.symlink("/dev/stdin", os.path.join(folder, "piped.s"))
        os.symlink("/dev/zero", os.path.join(folder, "zero.s"))
        print("256 MiB of address space for each run")
        measure("2 GiB sparse file of NUL bytes", [program, "zeros.s"], folder)
        head = subprocess.Popen(["head", "-c", str(GIB2), "/dev/zero"], stdout=subprocess.PIPE)
        measure("2 GiB of NUL bytes through a pipe", [program, "piped.s"], folder, stdin=head.stdout)
        head.wait()
        measure("/dev/zero", [program, "zero.s"], folder, seconds=args.seconds)


if __name__ == "__main__":
    main()
