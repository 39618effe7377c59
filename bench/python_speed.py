#!/usr/bin/python3
"""Speed of the Python module: MB/s of ACIP input (10^6 bytes a second, wall time).

Converts the corpus texts of tests/corpus (or ACIP_CORPUS_DIR), repeated to at least
ACIP_BENCH_MB megabytes (20 unless set), with to_rtf and with to_unicode, three times each,
and prints the best of the three. Run by hand, with the built module on the path:

    PYTHONPATH=build-perf/python /usr/bin/python3 bench/python_speed.py
"""

import os
import pathlib
import time

import acip2rtf

ROOT = pathlib.Path(__file__).resolve().parent.parent
corpus = pathlib.Path(os.environ.get("ACIP_CORPUS_DIR", ROOT / "tests" / "corpus"))
texts = [path.read_bytes() for path in sorted(corpus.glob("*.acp"))]
megabytes = float(os.environ.get("ACIP_BENCH_MB", "20"))
inputs = []
while sum(map(len, inputs)) < megabytes * 1e6:
    inputs += texts
size = sum(map(len, inputs))

for name, convert in (("to_rtf", acip2rtf.to_rtf), ("to_unicode", acip2rtf.to_unicode)):
    best = float("inf")
    for _ in range(3):
        start = time.perf_counter()
        for data in inputs:
            convert(data)
        best = min(best, time.perf_counter() - start)
    print("%-10s %7.1f MB/s  (%.1f MB in %.2f s)" % (name, size / best / 1e6, size / 1e6, best))
