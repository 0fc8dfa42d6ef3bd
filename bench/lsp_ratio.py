#!/usr/bin/env python3
"""Two language servers on the same document, edit for edit: the time
from a one-line change to its diagnostics in each, and the ratio of the
second's to the first's. The servers take turns (which goes first
alternates), so that the load of a shared machine falls on both alike.
Usage: lsp_ratio.py FIRST_SERVER SECOND_SERVER SOURCE [--samples N]
           [--names FIRST,SECOND]"""
import argparse
import pathlib
import statistics
import time

from lsp_measure import URI, Client, figures, initialize, line_editor, open_document


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("first")
    parser.add_argument("second")
    parser.add_argument("source")
    parser.add_argument("--samples", type=int, default=200)
    parser.add_argument("--names", default="first,second")
    args = parser.parse_args()
    names = args.names.split(",")
    text = pathlib.Path(args.source).read_text()
    clients, editors = [], []
    for server in (args.first, args.second):
        client = Client(server)
        initialize(client)
        first = open_document(client, text)
        clients.append(client)
        editors.append(line_editor(client, text.split("\n")))
    print("%s: %d lines, %d bytes, %d diagnostics" % (args.source, len(text.split("\n")), len(text),
                                                      len(first["diagnostics"])))

    times = [[], []]
    for i in range(args.samples):
        for k in (0, 1) if i % 2 == 0 else (1, 0):
            started = time.perf_counter()
            editors[k](str(i % 7))
            diagnostics = clients[k].diagnostics(URI)
            times[k].append(time.perf_counter() - started)
            assert diagnostics["version"] == editors[k].version, diagnostics
    width = max(len(n) for n in names) + 1
    for name, samples in zip(names, times):
        print("one-line change to diagnostics, %-*s %s" % (width, name + ":", figures(samples)))
    ratio = statistics.median(times[1]) / statistics.median(times[0])
    paired = statistics.median(b / a for a, b in zip(*times))
    print("%s / %s, of the medians: %.2fx   (median of the %d paired ratios: %.2fx)"
          % (names[1], names[0], ratio, args.samples, paired))
    for client in clients:
        client.request("shutdown")
        client.notify("exit")
        client.close()


if __name__ == "__main__":
    main()
