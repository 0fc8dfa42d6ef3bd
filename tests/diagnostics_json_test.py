#!/usr/bin/env python3
"""--error-format=json: each source's standard error is parsed as JSON and
its diagnostics' fields are checked.

usage: diagnostics_json_test.py ASSEMBLE"""
import json
import os
import subprocess
import sys
import tempfile

ASSEMBLE = os.path.abspath(sys.argv[1])

# source, then each diagnostic expected: (line, column, end_column,
# severity, code, message, [(note line, note column, note message)])
CASES = [
    ("\tadd $t0, $t1, $t5\n", [
        (1, 16, 19, "error", "register-name", "unknown register '$t5'", [
            (1, 16, "did you mean '$t0', '$t1' or '$t2'?"),
            (1, 16, "the registers are $zero $at $v0 $a0-$a2 $t0-$t2 $s0-$s2 $k0 $sp $pr $ra")])]),
    ("jalr $ra, $t0, 0\r\n", [
        (1, 16, 17, "error", "too-many-operands", "one operand too many for jalr", [
            (1, 16, "jalr takes two registers: jalr rA, rB; found 3 operands")])]),
    ("x: add $t0 $t1, $t2\n", [
        (1, 11, 12, "error", "missing-comma", "missing ',' between '$t0' and '$t1'", [
            (1, 11, "add takes three registers: add rA, rB, rC")])]),
    ("nop\n", [
        (1, 1, 4, "error", "unknown-mnemonic", "unknown instruction 'nop'", [
            (1, 1, "did you mean 'noop'?")])]),
    ("add $t0, $t1\n", [
        (1, 13, 14, "error", "operand-count", "too few operands for add", [
            (1, 13, "add takes three registers: add rA, rB, rC; found 2 operands")])]),
    (".byte 255\n", [
        (1, 7, 10, "error", "data-range", "data value 255 out of range for .byte", [
            (1, 7, ".word and .byte take -128..127, .dw takes -32768..32767; this value is 255")])]),
    ("addi $t0, $t0, 99\n", [
        (1, 16, 18, "error", "immediate-range", "immediate value 99 out of range, 5 bits allowed", [
            (1, 16, "the low field holds 5 bits: a value of at most 31 (negative values keep their low five bits)")])]),
    ("spop 4\n", [
        (1, 6, 7, "error", "control-code-range", "control code 4 out of range, must be 0-3", [
            (1, 6, "the control code sits in bits 1-0: 0 to 3")])]),
    (".long 1\n", [
        (1, 1, 6, "error", "unknown-directive", "unknown directive '.long'", [
            (1, 1, "the directives are .word .byte .dw")])]),
    ("loop :\n", [
        (1, 5, 6, "error", "label-colon", "blank between label 'loop' and its ':'", [
            (1, 5, "a label's ':' follows its name with no blank: 'loop:'")])]),
    ("loop: noop\nbeq $t0, $t0, lopo ; \"quoted\" \\ \x01 \xff\n", [
        (2, 15, 19, "error", "unresolved-label", "undefined label 'lopo'", [
            (2, 15, "did you mean 'loop' (defined on line 1)?")])]),
    ("L: halt\n" + "noop\n" * 20 + "beq $t0, $t0, L\n", [
        (22, 15, 16, "error", "branch-range", "label 'L' (line 1) is too far away for a branch", [
            (22, 15, "a branch reaches at most 15 words forward or back; this one is 22 back")])]),
    ("addi $t0, $t0, far\n" + ".dw 0\n" * 33 + "far: halt\n", [
        (1, 16, 19, "error", "label-address-range", "label 'far' (line 35) has too large an address for the low field", [
            (1, 16, "a label in the low field of addi, lw or sw must be at address 31 or below; 'far' is at 34")])]),
    ("addi $t0, $t0, -17\nhalt now\nnop\n", [
        (1, 16, 19, "warning", "five-bits-signed", "value -17 does not fit in five bits; it is stored as 15", []),
        (2, 6, 9, "warning", "ignored-text", "text 'now' after the last operand is ignored", []),
        (3, 1, 4, "error", "unknown-mnemonic", "unknown instruction 'nop'", [
            (3, 1, "did you mean 'noop'?")])]),
    ("halt\n", []),
]


def main():
    failures = 0
    with tempfile.TemporaryDirectory() as work:
        for source, expected in CASES:
            path = os.path.join(work, "prog.s")
            with open(path, "wb") as f:
                f.write(source.encode("latin-1"))
            run = subprocess.run([ASSEMBLE, "--error-format=json", "--max-errors=0", "-W", "prog.s"], cwd=work,
                                 capture_output=True)
            try:
                found = json.loads(run.stderr.decode("utf-8"))
            except (UnicodeDecodeError, json.JSONDecodeError) as error:
                print(f"FAIL {source[:40]!r}: not JSON ({error}): {run.stderr[:200]!r}")
                failures += 1
                continue
            got = [(d["line"], d["column"], d["end_column"], d["severity"], d["code"], d["message"],
                    [(n["line"], n["column"], n["message"]) for n in d["notes"]]) for d in found]
            files = {d["file"] for d in found}
            want_status = 1 if any(e[3] == "error" for e in expected) else 0
            if got != expected or files - {"prog.s"} or run.returncode != want_status:
                print(f"FAIL {source[:40]!r}:\n  got      {got} (status {run.returncode}, files {files})\n"
                      f"  expected {expected}")
                failures += 1
    print(f"{len(CASES) - failures} of {len(CASES)} json cases hold")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
