#!/usr/bin/env python3
"""Writes seeds for the language server's fuzzer that the protocol test's
streams lack or hold only beyond the fuzzer's length: values nested deeper
than the server keeps, batches of changes with a bad one among them, and
lengths no buffer holds. Each stream opens with the byte that has it
arrive in pieces of 4 KB. Usage: lsp_seeds.py FOLDER"""
import json
import pathlib
import sys

out = pathlib.Path(sys.argv[1])
out.mkdir(parents=True, exist_ok=True)


def framed(body):
    if not isinstance(body, bytes):
        body = json.dumps(body).encode() if not isinstance(body, str) else body.encode()
    return b"Content-Length: %d\r\n\r\n" % len(body) + body


def request(id_, method, params=None):
    message = {"jsonrpc": "2.0", "id": id_, "method": method}
    if params is not None:
        message["params"] = params
    return framed(message)


def notify(method, params):
    return framed({"jsonrpc": "2.0", "method": method, "params": params})


URI = "file:///seed.s"
opening = (request(1, "initialize", {"capabilities": {}}) + notify("initialized", {})
           + notify("textDocument/didOpen", {"textDocument": {"uri": URI, "languageId": "asm", "version": 1,
                                                               "text": "x: halt\nloop: beq $t0, $t1, x\n"}}))
closing = request(90, "textDocument/documentSymbol", {"textDocument": {"uri": URI}}) + request(91, "shutdown") \
    + notify("exit", {})


def span(l1, c1, l2, c2):
    return {"start": {"line": l1, "character": c1}, "end": {"line": l2, "character": c2}}


def nested(depth):
    return "[" * depth + "]" * depth


seeds = {
    "deep-id": framed('{"jsonrpc": "2.0", "id": %s, "method": "shutdown"}' % nested(100000)),
    "deep-params": framed('{"jsonrpc": "2.0", "id": 2, "method": "textDocument/hover", "params": {"x": %s}}'
                          % nested(300)),
    "deep-notification": framed('{"jsonrpc": "2.0", "method": "textDocument/didChange", "params": [%s]}'
                                % nested(257)),
    "batch": notify("textDocument/didChange", {"textDocument": {"uri": URI, "version": 2}, "contentChanges": [
        {"range": span(0, 0, 0, 1), "text": "y"}, {"range": span(1, 6, 1, 9), "text": "bne"},
        {"range": span(0, 0, 0, 0), "text": "\u20ac\n"}, {"text": "z: nop\n"},
        {"range": span(0, 3, 0, 6), "text": "noop"}]}),
    "batch-with-a-bad-change": notify("textDocument/didChange", {
        "textDocument": {"uri": URI, "version": 3}, "contentChanges": [
            {"range": span(0, 0, 0, 1), "text": "y"}, {"range": span(-1, 0, 99, 99), "text": "z"}]}),
    "huge-length": b"Content-Length: 99999999999999999\r\n\r\n{}" + request(3, "shutdown"),
    "length-with-letters": b"Content-Length: 12xyz\r\n\r\n[1,2,3,4,56]",
}
for name, stream in seeds.items():
    (out / ("seed-" + name)).write_bytes(b"\xff" + opening + stream + closing)
