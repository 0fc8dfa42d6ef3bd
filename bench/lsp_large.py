#!/usr/bin/env python3
"""Peak memory of the language server on a large document (an open, one
edit, a hover) beside that of a plain assembly of the same file.
Usage: lsp_large.py ASSEMBLE_LSP ASSEMBLE SOURCE..."""
import pathlib
import subprocess
import sys
import time

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent / "tests" / "lsp"))
from lsp_client import Client  # noqa: E402


def peak_kb(pid):
    for line in open(f"/proc/{pid}/status"):
        if line.startswith("VmHWM:"):
            return int(line.split()[1])
    return 0


def plain_peak_kb(assemble, source):
    # Measured from a process of its own, whose children are that run alone.
    script = ("import resource, subprocess, sys; "
              "subprocess.run(sys.argv[1:], stderr=subprocess.DEVNULL); "
              "print(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)")
    out = subprocess.run([sys.executable, "-c", script, assemble, "-o", "/dev/null", source],
                         capture_output=True, text=True, check=True)
    return int(out.stdout)


def main():
    server, assemble, *sources = sys.argv[1:]
    for source in sources:
        text = pathlib.Path(source).read_text()
        plain = plain_peak_kb(assemble, source)
        client = Client(server)
        client.request("initialize", {"capabilities": {}})
        uri = "file://" + source
        started = time.perf_counter()
        client.notify("textDocument/didOpen", {"textDocument": {"uri": uri, "languageId": "asm", "version": 1,
                                                                "text": text}})
        client.diagnostics(uri)
        opened = time.perf_counter() - started
        del text
        started = time.perf_counter()
        client.notify("textDocument/didChange", {"textDocument": {"uri": uri, "version": 2}, "contentChanges": [
            {"range": {"start": {"line": 0, "character": 0}, "end": {"line": 0, "character": 0}}, "text": " "}]})
        client.diagnostics(uri)
        changed = time.perf_counter() - started
        response = client.request("textDocument/hover", {"textDocument": {"uri": uri},
                                                         "position": {"line": 0, "character": 2}})
        assert "result" in response
        server_peak = peak_kb(client.process.pid)
        client.request("shutdown")
        client.notify("exit")
        client.close()
        size = pathlib.Path(source).stat().st_size
        print("%s (%.1f MB): open %.2f s, an edit %.2f s; peak memory: server %d MB, assemble %d MB "
              "(%.1f times the document's size for the server)"
              % (source, size / 1e6, opened, changed, server_peak // 1024, plain // 1024, server_peak * 1024 / size))


if __name__ == "__main__":
    main()
