#!/usr/bin/env python3
"""The student-mistake table (student_mistakes.py) through every screen:

- gnu: standard error, whole;
- json: the same diagnostics (line, column, severity, headline, notes),
  each with a code, and the row's quick fixes with the server's edits;
- the language server: the same headline (its code after it in brackets),
  place, code and notes in the message, and exactly the quick fixes of the
  row; each fix applied leaves fewer diagnostics and none the source did
  not have.

Each row runs at both levels: the base language, and the extended one
(--extended, the server's "extended" option), with the row's extended
expectations when it has them.

usage: student_mistakes_test.py ASSEMBLE ASSEMBLE_LSP"""
import collections
import json
import os
import re
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "lsp"))
from lsp_client import Client  # noqa: E402
from student_mistakes import ROWS  # noqa: E402

ASSEMBLE = os.path.abspath(sys.argv[1])
SERVER = os.path.abspath(sys.argv[2])
HEADING = re.compile(r"^prog\.s:(\d+):(\d+): (error|warning|note): (.*)$")


def run(work, source, form, extended):
    with open(os.path.join(work, "prog.s"), "wb") as f:
        f.write(source.encode("utf-8"))
    level = ["--extended"] if extended else []
    return subprocess.run([ASSEMBLE, *level, "--error-format=" + form, "--max-errors=0", "-W", "prog.s"], cwd=work,
                          capture_output=True)


def gnu_diagnostics(text):
    """(line, column, severity, headline, [notes]) of each diagnostic of a gnu output."""
    found = []
    for line in text.splitlines():
        match = HEADING.match(line)
        if not match:
            continue
        line_number, column, severity, message = int(match[1]), int(match[2]), match[3], match[4]
        if severity == "note":
            found[-1][4].append(message)
        else:
            found.append((line_number, column, severity, message, []))
    return found


def apply(source, edit):
    lines = source.split("\n")
    start, end = edit["range"]["start"], edit["range"]["end"]
    # Positions count bytes: the server was asked for UTF-8.
    encoded = [line.encode("utf-8") for line in lines]
    before = b"\n".join(encoded[:start["line"]]) + (b"\n" if start["line"] else b"") + encoded[start["line"]][:start["character"]]
    after = encoded[end["line"]][end["character"]:] + (b"\n" if end["line"] + 1 < len(lines) else b"") + b"\n".join(encoded[end["line"] + 1:])
    return (before + edit["newText"].encode("utf-8") + after).decode("utf-8")


def codes(work, source, extended):
    return collections.Counter(d["code"] for d in json.loads(run(work, source, "json", extended).stderr))


def check_level(extended, failures):
    level = "extended" if extended else "base"
    client = Client(SERVER)
    client.request("initialize", {"capabilities": {"general": {"positionEncodings": ["utf-8"]}},
                                  "initializationOptions": {"extended": extended}})
    client.notify("initialized", {})
    with tempfile.TemporaryDirectory() as work:
        for number, (source, gnu, fixes, *otherwise) in enumerate(ROWS):
            if extended and otherwise:
                gnu, fixes = otherwise[0]

            def fail(what):
                failures.append(f"{level} {source!r}: {what}")

            got = run(work, source, "gnu", extended).stderr.decode("utf-8")
            if got != gnu:
                fail(f"gnu output\n{got}\n  expected\n{gnu}")
            expected = gnu_diagnostics(gnu)
            found = json.loads(run(work, source, "json", extended).stderr.decode("utf-8"))
            from_json = [(d["line"], d["column"], d["severity"], d["message"], [n["message"] for n in d["notes"]])
                         for d in found]
            if from_json != expected:
                fail(f"json {from_json} != gnu {expected}")
            json_codes = [d["code"] for d in found]
            # JSON carries each diagnostic's fixes that hold: the server's.
            json_fixes = {}
            for d in found:
                for fix in d["fixes"]:
                    start = {"line": d["line"] - 1, "character": fix["column"] - 1}
                    end = {"line": d["line"] - 1, "character": fix["end_column"] - 1}
                    json_fixes.setdefault(fix["title"], {"range": {"start": start, "end": end},
                                                         "newText": fix["replacement"]})
            if list(json_fixes) != fixes:
                fail(f"json fixes {list(json_fixes)} != {fixes}")

            uri = "file:///mistake%d.s" % number
            client.notify("textDocument/didOpen",
                          {"textDocument": {"uri": uri, "languageId": "asm", "version": 1, "text": source}})
            served = client.diagnostics(uri)["diagnostics"]
            from_server = []
            for d in served:
                first, *notes = d["message"].split("\n")
                suffix = " [%s]" % d["code"]
                if not first.endswith(suffix):
                    fail(f"server message {first!r} does not end with its code")
                severity = "error" if d["severity"] == 1 else "warning"
                start = d["range"]["start"]
                from_server.append((start["line"] + 1, start["character"] + 1, severity, first[:-len(suffix)],
                                    [note.removeprefix("note: ") for note in notes], d["code"]))
            with_codes = sorted(e + (c,) for e, c in zip(expected, json_codes))
            if sorted(from_server) != with_codes:
                fail(f"server {sorted(from_server)} != {with_codes}")

            actions = client.request("textDocument/codeAction", {
                "textDocument": {"uri": uri},
                "range": {"start": {"line": 0, "character": 0}, "end": {"line": source.count("\n"), "character": 0}},
                "context": {"diagnostics": served}})["result"]
            if [a["title"] for a in actions] != fixes:
                fail(f"fixes {[a['title'] for a in actions]} != {fixes}")
            for action in actions:
                if [json_fixes.get(action["title"])] != action["edit"]["changes"][uri]:
                    fail(f"json fix {json_fixes.get(action['title'])} != server's {action['edit']}")
            before = codes(work, source, extended)
            for action in actions:
                fixed = source
                for edit in reversed(action["edit"]["changes"][uri]):
                    fixed = apply(fixed, edit)
                after = codes(work, fixed, extended)
                if sum(after.values()) >= sum(before.values()) or after - before:
                    fail(f"fix {action['title']!r} gives {fixed!r}: {dict(after)} after {dict(before)}")
    client.close()


def main():
    failures = []
    for extended in (False, True):
        check_level(extended, failures)
    for failure in failures:
        print("FAIL " + failure)
    print(f"{len(ROWS)} student mistakes at two levels, {len(failures)} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
