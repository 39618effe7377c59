#!/usr/bin/python3
"""Unicode output of acip2rtf against ground truth.

Usage:
  corpus_check.py cli ACIP2RTF DATA_DIR
      --unicode writes INPUT.txt, --warnings reports unknown clusters as FILE:LINE:COLUMN.
  corpus_check.py corpus ACIP2RTF DATA_DIR [CORPUS_DIR]
      Converts every CORPUS_DIR/*.acp (default: tests/corpus of the repository) with the
      shipped tables and compares the Unicode, line for line in NFD, with the .txt beside it,
      after removing from the output what the ground truth leaves out: folio markers (with the
      syllable mark the converter writes after one) and bracketed passages; in files whose line
      ends were stripped, a tsheg at a line end is ignored. Fails when a file matches on fewer
      than 99.8% of its lines or when any cluster is unknown. Prints every kind of difference
      with a count and an example.
"""

import collections
import glob
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unicodedata

MIN_MATCH = 0.998
TSHEG = "\u0F0B"
BREAKS = "\u0F0B\u0F0D "


def run(acip2rtf, data_dir, workdir, inputs, jobs="1"):
    proc = subprocess.run([acip2rtf, "--tables", data_dir, "--unicode", "--warnings", "-j", jobs]
                          + inputs, cwd=workdir, capture_output=True)
    if proc.returncode != 0:
        sys.exit("acip2rtf failed (%d): %s" % (proc.returncode, proc.stderr.decode("latin-1")))
    return proc.stderr.decode("latin-1").splitlines()


def check_cli(acip2rtf, data_dir):
    with tempfile.TemporaryDirectory() as work:
        with open(os.path.join(work, "typo.acp"), "wb") as f:
            f.write(b"KA KHA\r\nGA QXA NGA\r\n  ZZZ KA")
        warnings = run(acip2rtf, data_dir, work, ["typo.acp"])
        expected = ["typo.acp:2:4: QX", "typo.acp:3:3: ZZZ"]
        if warnings != expected:
            sys.exit("warnings: expected %r, got %r" % (expected, warnings))
        with open(os.path.join(work, "typo.acp.txt"), encoding="utf-8") as f:
            text = f.read()
        expected = "\u0F40\u0F0B\u0F41\u0F0B\n\u0F42\u0F0B(QXA)\u0F0B\u0F44\u0F0B\n  (ZZZ)\u0F0B\u0F40\n"
        if text != expected:
            sys.exit("typo.acp.txt: expected %r, got %r" % (expected, text))
    print("cli: ok")


def lines_of(path):
    with open(path, encoding="utf-8") as f:
        lines = f.read().split("\n")
    if lines and lines[-1] == "":
        lines.pop()
    return lines


def comparable(line):
    line = re.sub("@[^\\s\u0F00-\u0FFF]*[" + TSHEG + " ]?", "", line)
    line = re.sub(r"\[[^\]]*\]|\{[^}]*\}", "", line)
    line = unicodedata.normalize("NFD", line)
    return line


def first_difference(ours, truth):
    """The syllables around the first place where the two lines differ."""
    p = 0
    while p < min(len(ours), len(truth)) and ours[p] == truth[p]:
        p += 1
    start = max(0, p - 1)
    while start > 0 and ours[start - 1] not in BREAKS:
        start -= 1

    def end(s):
        e = p
        while e < len(s) and s[e] not in BREAKS:
            e += 1
        return s[start:e + 1]
    return end(ours), end(truth)


def check_corpus(acip2rtf, data_dir, corpus):
    styles = {}
    with open(os.path.join(corpus, "manifest.tsv"), encoding="utf-8") as f:
        header = f.readline().rstrip("\n").split("\t")
        for line in f:
            row = dict(zip(header, line.rstrip("\n").split("\t")))
            styles[row["file"]] = row["line_end_space"]
    sources = sorted(glob.glob(os.path.join(corpus, "*.acp")))
    if not sources:
        sys.exit("no corpus files in " + corpus)

    failed = False
    kinds = collections.Counter()
    examples = {}
    with tempfile.TemporaryDirectory() as work:
        names = []
        for path in sources:
            shutil.copy(path, work)
            names.append(os.path.basename(path))
        warnings = run(acip2rtf, data_dir, work, names, jobs="0")
        for warning in warnings:
            print("unknown cluster: " + warning)
            failed = True
        for name in names:
            ours = lines_of(os.path.join(work, name + ".txt"))
            truth = lines_of(os.path.join(corpus, name[:-4] + ".txt"))
            with open(os.path.join(work, name), encoding="latin-1", newline="") as f:
                source = f.read().split("\r\n")
            stripped = styles.get(name) == "stripped"
            if len(ours) != len(truth):
                print("%s: %d lines, the ground truth has %d" % (name, len(ours), len(truth)))
                failed = True
            same = 0
            for number, (a, b) in enumerate(zip(ours, truth), 1):
                a = comparable(a)
                b = unicodedata.normalize("NFD", b)
                if stripped and a.endswith(TSHEG) and not b.endswith(TSHEG):
                    a = a[:-1]
                if a == b:
                    same += 1
                    continue
                kind = first_difference(a, b)
                kinds[kind] += 1
                examples.setdefault(kind, (name, number, source[number - 1]))
            share = same / len(truth)
            print("%s: %d of %d lines match (%.2f%%)" % (name, same, len(truth), 100 * share))
            if share < MIN_MATCH:
                failed = True
    for (ours, truth), count in kinds.most_common():
        name, number, source = examples[(ours, truth)]
        print("%4d x  ours %r  truth %r   e.g. %s:%d %s" % (count, ours, truth, name, number,
                                                           source.strip()[:60]))
    if failed:
        sys.exit("corpus check failed")


def main():
    if len(sys.argv) < 4 or sys.argv[1] not in ("cli", "corpus"):
        sys.exit(__doc__)
    acip2rtf, data_dir = os.path.abspath(sys.argv[2]), os.path.abspath(sys.argv[3])
    if sys.argv[1] == "cli":
        check_cli(acip2rtf, data_dir)
    else:
        corpus = sys.argv[4] if len(sys.argv) > 4 else os.path.join(
            os.path.dirname(os.path.abspath(__file__)), "corpus")
        check_corpus(acip2rtf, data_dir, corpus)


if __name__ == "__main__":
    main()
