#!/usr/bin/env python3
"""The npm package against the native programs. The packed tarball is
installed into a fresh prefix; then every example, every seed program of the
fuzzers and a table of command lines run through both, each in a folder of
its own holding the same files, and everything a run shows is compared:
exit status, standard output, standard error and the folder afterwards
(each file's bytes and permission bits, each link's target). The language
server gets the message streams its protocol test sends.

Usage: compare_test.py NATIVE_BUILD_DIR PACKAGE.tgz"""
import concurrent.futures
import json
import os
import pathlib
import shutil
import stat
import subprocess
import sys
import tempfile

root = pathlib.Path(__file__).resolve().parents[3]
native_dir = pathlib.Path(sys.argv[1]).resolve()
tarball = pathlib.Path(sys.argv[2]).resolve()
work = pathlib.Path(tempfile.mkdtemp(prefix="assemble-npm-"))
formats = ["hex", "logisim", "readmemh", "mif", "coe", "bin"]

prefix = work / "prefix"
subprocess.run(["npm", "install", "--global", "--prefix", str(prefix), "--offline", "--no-audit", "--no-fund",
                str(tarball)], check=True, stdout=subprocess.DEVNULL)
sides = {"native": native_dir, "node": prefix / "bin"}
for program in ["assemble", "disassemble", "assemble-lsp"]:
    assert (sides["node"] / program).exists(), f"the package installs no {program}"

subprocess.run([sys.executable, str(root / "fuzz" / "make_seeds.py"), str(work / "seeds")], check=True,
               stdout=subprocess.DEVNULL)
seeds = sorted((work / "seeds").iterdir())


def folder_state(folder):
    """What a run left in `folder`: name -> (kind, bytes or target, mode)."""
    state = {}
    for path in sorted(folder.rglob("*")):
        info = path.lstat()
        name = str(path.relative_to(folder))
        if stat.S_ISLNK(info.st_mode):
            state[name] = ("link", os.readlink(path))
        elif stat.S_ISDIR(info.st_mode):
            state[name] = ("folder", stat.S_IMODE(info.st_mode))
        else:
            state[name] = ("file", path.read_bytes(), stat.S_IMODE(info.st_mode))
    return state


def run_both(case, program, args, files, stdin=b""):
    """Runs `program` with `args` on each side in a folder made by `files`
    (name -> bytes, or a callable that prepares the folder); returns a
    description of the first difference, or None."""
    seen = {}
    for side, bin_dir in sides.items():
        folder = work / "runs" / case / side
        folder.mkdir(parents=True)
        if callable(files):
            files(folder)
        else:
            for name, data in files.items():
                (folder / name).write_bytes(data)
        done = subprocess.run([str(bin_dir / program), *args], cwd=folder, input=stdin, capture_output=True,
                              timeout=60)
        seen[side] = (done.returncode, done.stdout, done.stderr, folder_state(folder))
    native, node = seen["native"], seen["node"]
    for index, what in enumerate(["exit status", "standard output", "standard error", "folder"]):
        if native[index] != node[index]:
            return f"{case}: {program} {' '.join(args)}: {what} differs:\n  native {native[index]!r:.400}\n  node   {node[index]!r:.400}"
    return None


cases = []  # (case name, program, args, files[, stdin])

# Every seed program under four command lines: the one-argument run; every
# output, warnings and all errors in gnu form; json diagnostics, warnings as
# errors, colour, the image on standard output; the extended language.
for index, seed in enumerate(seeds):
    source = {"prog.s": seed.read_bytes()}
    cases.append((f"{seed.name}-plain", "assemble", ["prog.s"], source))
    cases.append((f"{seed.name}-all", "assemble",
                  ["-W", "--max-errors=0", "--error-format=gnu", "-l", "prog.lst", "-m", "prog.map",
                   "-f", formats[index % len(formats)], "prog.s"], source))
    cases.append((f"{seed.name}-json", "assemble",
                  ["--error-format=json", "-Werror", "--color=always", "-o", "-", "-l", "-", "prog.s"], source))
    cases.append((f"{seed.name}-extended", "assemble",
                  ["--extended", "-W", "--max-errors=0", "-l", "prog.lst", "prog.s"], source))

example = (root / "examples" / "example.s").read_bytes()
broken = b"start: addi $t0, $zero, 99\n"


def with_link(folder):
    (folder / "prog.s").write_bytes(example)
    (folder / "real.hex").write_bytes(b"old image\n" * 100)
    (folder / "prog.hex").symlink_to("real.hex")


def read_only_old(folder):
    (folder / "prog.s").write_bytes(example)
    (folder / "prog.hex").write_bytes(b"old image\n" * 100)
    (folder / "prog.hex").chmod(0o640)


def a_folder_named_like_a_source(folder):
    (folder / "dir.s").mkdir()


command_lines = [
    ("no-arguments", "assemble", [], {}),
    ("help-is-a-name", "assemble", ["--help"], {}),
    ("missing-source", "assemble", ["missing.s"], {}),
    ("source-is-a-folder", "assemble", ["dir.s"], a_folder_named_like_a_source),
    ("wrong-extension", "assemble", ["prog.txt"], {"prog.txt": example}),
    ("two-sources", "assemble", ["-W", "a.s", "b.s"], {"a.s": example, "b.s": example}),
    ("unknown-option", "assemble", ["-q", "prog.s"], {"prog.s": example}),
    ("option-without-value", "assemble", ["prog.s", "-o"], {"prog.s": example}),
    ("option-twice", "assemble", ["-f", "mif", "-f", "coe", "prog.s"], {"prog.s": example}),
    ("unknown-format", "assemble", ["-f", "elf", "prog.s"], {"prog.s": example}),
    ("bad-max-errors", "assemble", ["--max-errors=-1", "prog.s"], {"prog.s": example}),
    ("bad-error-format", "assemble", ["--error-format=xml", "prog.s"], {"prog.s": example}),
    ("output-over-source", "assemble", ["-o", "prog.s", "prog.s"], {"prog.s": example}),
    ("same-output-twice", "assemble", ["-l", "x", "-m", "x", "prog.s"], {"prog.s": example}),
    ("options-end", "assemble", ["-W", "--", "-prog.s"], {"-prog.s": example}),
    ("into-a-folder", "assemble", ["-W", "sub/prog.s"], lambda f: ((f / "sub").mkdir(), (f / "sub" / "prog.s").write_bytes(example))),
    ("missing-output-folder", "assemble", ["-o", "none/x.hex", "prog.s"], {"prog.s": example}),
    # An existing output survives a failed run and is replaced whole by a
    # good one, through a link too, keeping its permission bits.
    ("failed-run-keeps-output", "assemble", ["prog.s"], {"prog.s": broken, "prog.hex": b"old image\n" * 100}),
    ("failed-run-keeps-all", "assemble", ["-l", "prog.lst", "prog.s"],
     {"prog.s": broken, "prog.hex": b"old\n", "prog.lst": b"old listing\n"}),
    ("good-run-replaces-whole", "assemble", ["prog.s"], read_only_old),
    ("good-run-through-link", "assemble", ["prog.s"], with_link),
    ("disassemble-no-arguments", "disassemble", [], {}),
    ("disassemble-help", "disassemble", ["--help"], {}),
    ("disassemble-version", "disassemble", ["--version"], {}),
    ("disassemble-missing", "disassemble", ["none.hex"], {}),
    ("disassemble-bad-word", "disassemble", ["x.hex"], {"x.hex": b"E000 12345 zz\n"}),
    ("disassemble-fuzz-seed-a", "disassemble", ["x.hex"], {"x.hex": b"E000 0CE8 ACC1 ACDE "}),
    ("disassemble-fuzz-seed-b", "disassemble", ["x.hex"], {"x.hex": b"ffff\n0\t1 A01F"}),
    ("lsp-version", "assemble-lsp", ["--version"], {}),
    ("lsp-help", "assemble-lsp", ["--help"], {}),
    ("lsp-unknown-option", "assemble-lsp", ["--port", "1"], {}),
    ("lsp-input-ends", "assemble-lsp", ["--stdio"], {}),
]
for fmt in formats:
    command_lines.append((f"disassemble-format-{fmt}", "disassemble", ["-f", fmt, "x"], {"x": b"E000 0CE8\n"}))
cases += command_lines

# Every option of every program, as the programs' own option tables list
# them (the facts the native build wrote): each with a value of its kind,
# each choice, and without its value.
facts = json.loads((native_dir / "editors" / "language_facts.json").read_text())
inputs = {"assemble": ("prog.s", {"prog.s": example}),
          "disassemble": ("x.hex", {"x.hex": b"E000 0CE8 ACC1\n"}),
          "assemble-lsp": (None, {})}
values = {"file": ["out.txt", "-"], "format": formats + ["elf"], "number": ["0", "3", "x"], "directory": ["inc", "none"]}
for program, (operand, files) in inputs.items():
    for option in facts["programs"][program]["options"]:
        name, kind = option["name"], option["value"]
        choices = option["choices"] or values.get(kind, [])
        forms = [[name]] if kind == "none" else []
        for value in choices:
            forms.append([f"{name}={value}"] if option["joined"] else [name, value])
        if kind != "none":
            forms.append([name] if not option["joined"] else [f"{name}="])
        for index, form in enumerate(forms):
            args = form + ([operand] if operand else [])
            folder_files = dict(files)
            if kind == "directory":
                folder_files = lambda f, files=files: ((f / "inc").mkdir(), [(f / n).write_bytes(d) for n, d in files.items()])
            cases.append((f"option-{program}{name}-{index}", program, args, folder_files))

# The disassembler on every image the native assembler makes of a seed, in
# every format it reads.
images = work / "images"
images.mkdir()
for index, seed in enumerate(seeds):
    fmt = formats[index % len(formats)]
    out = images / f"{seed.stem}.{fmt}"
    subprocess.run([str(native_dir / "assemble"), "-f", fmt, "-o", str(out), str(seed)], capture_output=True)
    if out.exists():
        cases.append((f"{seed.name}-disassemble", "disassemble", ["-f", fmt, "image"], {"image": out.read_bytes()}))

# The language server on every message stream its protocol test sends.
recorded = work / "lsp"
subprocess.run([sys.executable, str(root / "tests" / "lsp" / "protocol_test.py"), str(native_dir / "assemble-lsp")],
               env={**os.environ, "LSP_RECORD": str(recorded)}, capture_output=True, check=True,
               cwd=root / "tests" / "lsp")
for stream in sorted(recorded.iterdir()):
    cases.append((f"lsp-{stream.name}", "assemble-lsp", [], {}, stream.read_bytes()))

with concurrent.futures.ThreadPoolExecutor(max_workers=max(2, min(8, (os.cpu_count() or 4) // 2))) as pool:
    failures = [f for f in pool.map(lambda case: run_both(*case), cases) if f is not None]
for failure in failures:
    print(failure)
shutil.rmtree(work, ignore_errors=True)
if failures:
    sys.exit(f"{len(failures)} of {len(cases)} runs differ between the native programs and the npm package")
print(f"npm package: {len(cases)} runs identical to the native programs")
