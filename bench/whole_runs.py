#!/usr/bin/python3
"""Whole runs of acip2rtf, one core, beside the cost of their writing alone.

Makes an input of at least 100 MB from the corpus texts (whole, in order, over and over, as
convert_bench makes its input; ACIP_BENCH_MB sets another size), then times, round after round,
whole processes pinned to one processor: acip2rtf with each set of outputs, and copy_limit
writing the same bytes through the same writes and syncs without converting (the limit of this
machine's disk and kernel for that output). Each run writes new files: the outputs of the run
before are removed first and the file system synced, so that no run pays for freeing the last
one's. Prints the median and the range of each, in seconds and MB/s of input (10^6 bytes a
second), and the median of the conversion's CPU time (user and system, of the process).

Usage: bench/whole_runs.py BUILD_DIR [ROUNDS [CPU]]   (a Release build; default 5 rounds, cpu 0)
Also: ACIP_BENCH_TABLES (default data/), ACIP_BENCH_DIR (default BUILD_DIR/whole-runs).
"""

import glob
import os
import resource
import statistics
import subprocess
import sys
import time

SOURCE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
RUNS = [
    ("RTF", []),
    ("RTF + Unicode text", ["--unicode"]),
    ("RTF + Unicode RTF", ["--unicode-rtf"]),
    ("RTF + both", ["--unicode", "--unicode-rtf"]),
]


def make_input(path, megabytes):
    texts = [open(p, "rb").read() for p in sorted(glob.glob(os.path.join(SOURCE, "tests", "corpus", "*.acp")))]
    size = 0
    with open(path, "wb") as out:
        while size < megabytes * 1_000_000:
            for text in texts:
                out.write(text)
                size += len(text)
    return size


def outputs_of(input_path, options):
    files = [input_path + ".rtf"]
    if "--unicode" in options:
        files.append(input_path + ".txt")
    if "--unicode-rtf" in options:
        files.append(input_path + ".unicode.rtf")
    return files


def timed(command, cpu):
    """Wall seconds and CPU seconds (user + system) of one run of command on cpu."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.perf_counter()
    subprocess.run(["taskset", "-c", str(cpu)] + command, check=True, stdout=subprocess.DEVNULL)
    wall = time.perf_counter() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    return wall, (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)


def fresh(files):
    for f in files:
        for name in (f, f + ".copy"):
            if os.path.exists(name):
                os.remove(name)
    os.sync()


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    build = os.path.abspath(sys.argv[1])
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    cpu = int(sys.argv[3]) if len(sys.argv) > 3 else 0
    work = os.environ.get("ACIP_BENCH_DIR", os.path.join(build, "whole-runs"))
    tables = os.environ.get("ACIP_BENCH_TABLES", os.path.join(SOURCE, "data"))
    os.makedirs(work, exist_ok=True)
    source = os.path.join(work, "input.acp")
    size = make_input(source, int(os.environ.get("ACIP_BENCH_MB", "100")))
    acip2rtf = [os.path.join(build, "bin", "acip2rtf"), "--tables", tables]
    copy = os.path.join(build, "bin", "copy_limit")

    results = {name: {"run": [], "cpu": [], "copy": []} for name, _ in RUNS}
    for _ in range(rounds):
        for name, options in RUNS:
            files = outputs_of(source, options)
            fresh(files)
            wall, used = timed(acip2rtf + options + [source], cpu)
            results[name]["run"].append(wall)
            results[name]["cpu"].append(used)
            fresh([f + ".copy" for f in files])
            wall, _ = timed([copy, source] + files, cpu)
            results[name]["copy"].append(wall)
    fresh([f for _, options in RUNS for f in outputs_of(source, options)])

    def show(seconds):
        median = statistics.median(seconds)
        return "%.3f s (%.3f-%.3f), %4.0f MB/s" % (median, min(seconds), max(seconds),
                                                   size / 1e6 / median)

    print("%d MB of corpus text, %d rounds, cpu %d; medians (ranges)" % (size // 1_000_000, rounds, cpu))
    for name, _ in RUNS:
        r = results[name]
        print("%-20s acip2rtf %s, cpu %.3f s" % (name, show(r["run"]), statistics.median(r["cpu"])))
        print("%-20s copy     %s" % ("", show(r["copy"])))


if __name__ == "__main__":
    main()
