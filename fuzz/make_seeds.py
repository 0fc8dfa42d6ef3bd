#!/usr/bin/env python3
"""Writes a seed corpus: the example programs, and every source text of the
test tables (the first string literal of each ok(...) / fails(...) row)."""
import ast
import pathlib
import re
import sys

root = pathlib.Path(__file__).resolve().parent.parent
out = pathlib.Path(sys.argv[1])
out.mkdir(parents=True, exist_ok=True)

count = 0
def put(data: bytes):
    global count
    if len(data) > 4096:
        return
    (out / f"seed{count:04d}.s").write_bytes(data)
    count += 1

for example in sorted((root / "examples").glob("*.s")):
    put(example.read_bytes())

row = re.compile(r'\b(?:ok|fails)\(\s*((?:"(?:[^"\\]|\\.)*"\s*)+)[,)]')
for test in sorted((root / "tests").glob("*.cpp")):
    for match in row.finditer(test.read_text(encoding="latin-1")):
        pieces = re.findall(r'"((?:[^"\\]|\\.)*)"', match.group(1))
        text = "".join(pieces)
        try:
            # C escapes that Python reads alike; \x escapes are one byte each.
            data = ast.literal_eval('b"' + text + '"')
        except (SyntaxError, ValueError):
            continue
        put(data)
print(f"{count} seeds in {out}")
