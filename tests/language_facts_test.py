#!/usr/bin/env python3
"""The language facts that completions and editor files are made from hold
for the programs themselves: every option listed is taken, with a value of
its kind, and every choice of it; a near name is refused; every mnemonic
written in its form, every register, directive, comment start and number
start assembles; a word that is none of them does not.

usage: language_facts_test.py FACTS.json ASSEMBLE DISASSEMBLE [ASSEMBLE-LSP [ASSEMBLE-FORMAT]]"""
import json
import os
import subprocess
import sys
import tempfile

facts = json.load(open(sys.argv[1]))
programs = {"assemble": os.path.abspath(sys.argv[2]), "disassemble": os.path.abspath(sys.argv[3])}
if len(sys.argv) > 4:
    programs["assemble-lsp"] = os.path.abspath(sys.argv[4])
if len(sys.argv) > 5:
    programs["assemble-format"] = os.path.abspath(sys.argv[5])
# The status of a refused command line: assemble-format keeps 1 for a
# file that --check finds would change.
REFUSAL_STATUS = {"assemble-format": 2}
failures = []


def run(program, args, cwd):
    return subprocess.run([programs[program]] + args, cwd=cwd, capture_output=True, text=True,
                          stdin=subprocess.DEVNULL, timeout=20)


def check(what, ok):
    if not ok:
        failures.append(what)


def sample_values(option, operand_kind):
    """The values to give an option: one of each choice, or one of its kind."""
    kind = option["value"]
    if kind == "choice":
        return option["choices"]
    return {"none": [None], "file": ["out.file"], "format": [f["name"] for f in facts["image_formats"]],
            "number": ["3"], "directory": ["."]}[kind]


with tempfile.TemporaryDirectory() as work:
    with open(os.path.join(work, "prog.s"), "w") as f:
        f.write("halt\n")
    subprocess.run([programs["assemble"], "prog.s"], cwd=work, check=True)
    operand_for = {"source": ["prog.s"], "image": ["prog.hex"], "none": []}

    for name, path in programs.items():
        described = facts["programs"][name]
        check(f"{name}: a known operand kind", described["operand"] in operand_for)
        for option in described["options"]:
            for value in sample_values(option, described["operand"]):
                if option["name"] in ("--help", "--version"):
                    args = [option["name"]]
                elif value is None:
                    args = [option["name"]]
                elif option["joined"]:
                    args = [option["name"] + "=" + value]
                else:
                    args = [option["name"], value]
                if name == "assemble-lsp" and option["name"] not in ("--help", "--version"):
                    args = args + ["--version"]  # ends the run once the option was read
                result = run(name, args + ([] if option["name"] in ("--help", "--version")
                                           else operand_for[described["operand"]]), work)
                check(f"{name} {args}: taken (status {result.returncode}: {result.stderr!r})",
                      "Unknown" not in result.stderr and "needs a value" not in result.stderr)
            if option["value"] != "none" and not (name == "assemble-lsp"):
                # Given without its value, it asks for one: it is an option with a value.
                lone = [option["name"]] if not option["joined"] else [option["name"] + "="]
                result = run(name, operand_for[described["operand"]] + lone, work)
                check(f"{name} {lone}: asks for its value ({result.stderr!r})",
                      result.returncode == 1 and "needs a value" in result.stderr)
        # A name next to a listed one is no option.
        first = described["options"][0]["name"]
        result = run(name, [first + "x"] + operand_for[described["operand"]] + ["--"], work)
        check(f"{name}: {first}x refused",
              result.returncode == REFUSAL_STATUS.get(name, 1) and "Unknown option" in result.stderr)

    def assembles(text):
        with open(os.path.join(work, "t.s"), "w") as f:
            f.write(text)
        return run("assemble", ["t.s"], work).returncode == 0

    operand_text = {"rA": "$t0", "rB": "$t1", "rC": "$t2", "value": "1", "label": "here", "code": "1"}
    for m in facts["mnemonics"]:
        operands = m["operands"]
        for word, text in operand_text.items():
            operands = operands.replace(word, text)
        source = f"here: {m['name']} {operands}\n"
        check(f"mnemonic {source!r} assembles", assembles(source))
        check(f"{m['name']}: operand count", m["operand_count"] == len([o for o in m["operands"].replace("(", ",").split(",") if o.strip()]))
        if facts["case_insensitive"]:
            check(f"{m['name']} in upper case", assembles(source.replace(m["name"], m["name"].upper(), 1)))
    check("kinds", {m["name"] for m in facts["mnemonics"] if m["kind"] == "pseudo"} == set(facts["pseudo_instructions"]))
    for register in facts["registers"]:
        check(f"register {register}", assembles(f"add {register}, {register}, {register}\n"))
    check("no register $t9", not assembles("add $t9, $t9, $t9\n"))
    for d in facts["directives"]:
        check(f"directive {d['name']} at its bounds", assembles(f"{d['name']} {d['min']}\n{d['name']} {d['max']}\n"))
        check(f"directive {d['name']} past its bound", not assembles(f"{d['name']} {d['max'] + 1}\n"))
    check("no directive .long", not assembles(".long 1\n"))
    for c in facts["comment_starts"]:
        check(f"comment {c}", assembles(f"{c} not a statement\nhalt {c} after\n"))
    for c in facts["numbers"]["starts"]:
        digit = "" if c.isdigit() else "1"
        check(f"number start {c}", assembles(f"addi $t0, $t0, {c}{digit}\n"))
    check("label end", assembles(f"x{facts['label_end']} halt\n"))
    check("source extension", facts["source_extension"] == ".s")
    for f in facts["image_formats"]:
        result = run("assemble", ["-f", f["name"], "prog.s"], work)
        check(f"format {f['name']} writes prog{f['extension']}",
              result.returncode == 0 and os.path.exists(os.path.join(work, "prog" + f["extension"])))

for failure in failures:
    print("FAIL:", failure)
sys.exit(1 if failures else 0)
