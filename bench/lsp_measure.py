#!/usr/bin/env python3
"""The language server's figures on one source: a one-line change to its
published diagnostics, hover and completion, the quick fixes of a line with
an error, and memory over many edits.
Usage: lsp_measure.py ASSEMBLE_LSP SOURCE [--edits N] [--samples N]"""
import argparse
import pathlib
import statistics
import sys
import time

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent / "tests" / "lsp"))
from lsp_client import Client  # noqa: E402

URI = "file:///bench/memory.s"


def rss_kb(pid):
    for line in open(f"/proc/{pid}/status"):
        if line.startswith("VmRSS:"):
            return int(line.split()[1])
    return 0


def figures(samples):
    ordered = sorted(samples)
    return "median %6.2f ms   p90 %6.2f ms   max %6.2f ms" % (
        statistics.median(ordered) * 1e3, ordered[int(len(ordered) * 0.9)] * 1e3, ordered[-1] * 1e3)


class line_editor:
    """Changes the value of one .dw line in the middle of the table, and
    tells the server of each change: edit("3")."""

    def __init__(self, client, lines):
        self.client = client
        self.lines = lines
        self.line = next(i for i in range(len(lines) // 2, len(lines)) if ".dw" in lines[i])
        self.column = lines[self.line].index(".dw") + 4
        self.version = 1

    def __call__(self, value):
        self.version += 1
        line, column = self.line, self.column
        self.client.notify("textDocument/didChange", {
            "textDocument": {"uri": URI, "version": self.version},
            "contentChanges": [{"range": {"start": {"line": line, "character": column},
                                          "end": {"line": line, "character": len(self.lines[line])}},
                                "text": value}]})
        self.lines[line] = self.lines[line][:column] + value


def initialize(client):
    client.request("initialize", {"capabilities": {}})
    client.notify("initialized", {})


def open_document(client, text):
    """Opens text; returns its first diagnostics."""
    client.notify("textDocument/didOpen", {"textDocument": {"uri": URI, "languageId": "asm", "version": 1,
                                                            "text": text}})
    return client.diagnostics(URI)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("server")
    parser.add_argument("source")
    parser.add_argument("--edits", type=int, default=1000)
    parser.add_argument("--samples", type=int, default=100)
    args = parser.parse_args()
    text = pathlib.Path(args.source).read_text()
    lines = text.split("\n")
    client = Client(args.server)
    initialize(client)
    started = time.perf_counter()
    open_document(client, text)
    print("%s: %d lines, %d bytes" % (args.source, len(lines), len(text)))
    print("open to diagnostics:        %8.2f ms" % ((time.perf_counter() - started) * 1e3))

    edit = line_editor(client, lines)
    target, column = edit.line, edit.column

    change_times = []
    for i in range(args.samples):
        started = time.perf_counter()
        edit(str(i % 7))
        client.diagnostics(URI)
        change_times.append(time.perf_counter() - started)
    print("one-line change to diagnostics: " + figures(change_times) + "   (target 50 ms)")

    label_line = next(i for i in range(target, len(lines)) if ":" in lines[i].split(";")[0])
    queries = [
        ("hover on a mnemonic", "textDocument/hover", {"line": target, "character": column - 3}),
        ("hover on a label", "textDocument/hover", {"line": label_line, "character": 1}),
        ("hover on a number", "textDocument/hover", {"line": target, "character": column}),
        ("completion of a statement", "textDocument/completion", {"line": target, "character": 0}),
        ("completion of a register", "textDocument/completion", {"line": 5, "character": 0}),
    ]
    for name, method, position in queries:
        times = []
        for _ in range(args.samples):
            started = time.perf_counter()
            response = client.request(method, {"textDocument": {"uri": URI}, "position": position})
            times.append(time.perf_counter() - started)
            assert "result" in response, response
        print("%-27s" % (name + ":") + figures(times) + "   (target 5 ms)")

    # Quick fixes on a line with an error: each is proved by assembling
    # the whole document with it applied (and, once a change, as it is);
    # asked again, the verdict is kept. The label's ':' is left out, then
    # the line is put back.
    original = lines[label_line]
    colon = original.index(":")
    broken = original[:colon] + " " + original[colon + 1:]

    def set_line(text):
        edit.version += 1
        client.notify("textDocument/didChange", {
            "textDocument": {"uri": URI, "version": edit.version},
            "contentChanges": [{"range": {"start": {"line": label_line, "character": 0},
                                          "end": {"line": label_line, "character": len(lines[label_line])}},
                                "text": text}]})
        lines[label_line] = text
        return client.diagnostics(URI)["diagnostics"]

    def quick_fixes(served):
        started = time.perf_counter()
        response = client.request("textDocument/codeAction", {
            "textDocument": {"uri": URI},
            "range": {"start": {"line": label_line, "character": 0}, "end": {"line": label_line, "character": 0}},
            "context": {"diagnostics": served}})
        assert [a["title"] for a in response["result"]] == ["Insert ':' after '%s'" % original[:colon]], response
        return time.perf_counter() - started

    first, again = [], []
    for _ in range(max(args.samples // 5, 5)):
        served = set_line(broken)
        first.append(quick_fixes(served))
        again.append(quick_fixes(served))
    print("quick fix, after a change:  " + figures(first))
    print("quick fix, asked again:     " + figures(again))
    set_line(original)

    before = rss_kb(client.process.pid)
    marks = {}
    for i in range(args.edits):
        edit(str(i % 7))
        client.diagnostics(URI)
        if i + 1 in (10, 100, args.edits):
            marks[i + 1] = rss_kb(client.process.pid)
    print("memory (RSS) after open and the timed edits: %d KB" % before)
    for count, kb in sorted(marks.items()):
        print("memory (RSS) after %4d more edits: %d KB (%+d KB)" % (count, kb, kb - before))
    client.request("shutdown")
    client.notify("exit")
    client.close()


if __name__ == "__main__":
    main()
