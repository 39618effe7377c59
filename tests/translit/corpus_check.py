#!/usr/bin/python3
"""The transliteration converters on every line of the corpus.

Usage: corpus_check.py TRANSLIT_TOOL ACIP2RTF DATA_DIR CORPUS_DIR WORK_DIR

For each corpus text (CORPUS_DIR/kangyur-*.txt, Unicode):
  - its EWTS (UnicodeToEwts), read back as EWTS (EwtsToUnicode), gives the text: every line;
  - that EWTS equals what the peer jsewts writes from the same Unicode on at least 99.9% of the
    lines, and each line that differs is listed, with the reason, in peer-differences.tsv
    (whose cases must still differ: ours reads back, the peer's does not);
  - its ACIP (UnicodeToAcip), converted by acip2rtf --unicode with the tables of DATA_DIR,
    gives the text: every line (in the files whose line ends were stripped, the tsheg that the
    converter's line-break rule writes at the end of a line is ignored, as the corpus README
    says);
  - none of the converters warns.
jsewts (npm) is installed into WORK_DIR with npm; without npm the check fails.
"""

import os
import shutil
import subprocess
import sys

PEER = "jsewts@1.0.4"
MIN_AGREEMENT = 0.999
TSHEG = "\u0F0B"
HERE = os.path.dirname(os.path.abspath(__file__))


def fail(message):
    sys.exit("corpus_check: " + message)


def run(command, **kwargs):
    proc = subprocess.run(command, capture_output=True, **kwargs)
    if proc.returncode != 0:
        fail("%s failed (%d): %s" % (" ".join(command), proc.returncode,
                                     proc.stderr.decode("utf-8", "replace")))
    return proc


def lines_of(data):
    lines = data.decode("utf-8").split("\n")
    if lines and lines[-1] == "":
        lines.pop()
    return lines


def install_peer(work):
    module = os.path.join(work, "node_modules", "jsewts", "package.json")
    if os.path.exists(module):
        return
    if shutil.which("npm") is None or shutil.which("node") is None:
        fail("node and npm are needed to install the oracle %s (scripts/deps.sh installs them)"
             % PEER)
    os.makedirs(work, exist_ok=True)
    run(["npm", "install", "--no-save", "--no-audit", "--no-fund", "--prefix", work, PEER])
    if not os.path.exists(module):
        fail("npm did not install %s into %s" % (PEER, work))


def translit(tool, mode, path):
    proc = run([tool, mode, path])
    if proc.stderr:
        fail("%s %s warned: %s" % (mode, path, proc.stderr.decode("utf-8", "replace")[:500]))
    return proc.stdout


def peer(work, mode, path):
    return lines_of(run(["node", os.path.join(HERE, "jsewts_oracle.js"), work, mode, path]).stdout)


def code_points(text):
    return " ".join("%04X" % ord(c) for c in text)


def read_fixture():
    listed, cases = {}, []
    with open(os.path.join(HERE, "peer-differences.tsv"), encoding="utf-8") as f:
        for row in f:
            if row.startswith("#") or not row.strip():
                continue
            where, points, reason = row.rstrip("\n").split("\t")
            if where == "case":
                cases.append(("".join(chr(int(h, 16)) for h in points.split()), reason))
            else:
                listed[where] = reason
    return listed, cases


def check_cases(tool, work, cases, scratch):
    path = os.path.join(scratch, "cases.txt")
    with open(path, "w", encoding="utf-8") as f:
        f.write("".join(text + "\n" for text, _ in cases))
    ours = lines_of(translit(tool, "unicode-to-ewts", path))
    theirs = peer(work, "to-wylie", path)
    for (text, reason), a, b in zip(cases, ours, theirs):
        back = {}
        for name, ewts in (("ours", a), ("peer", b)):
            ewts_path = os.path.join(scratch, "case.ewts")
            with open(ewts_path, "w", encoding="utf-8") as f:
                f.write(ewts)
            back[name] = run([tool, "ewts-to-unicode", ewts_path]).stdout.decode("utf-8")
        if a == b or back["ours"] != text or back["peer"] == text:
            fail("case %s (%s): ours %r reads back %s, the peer's %r reads back %s"
                 % (code_points(text), reason, a, code_points(back["ours"]), b,
                    code_points(back["peer"])))


def main():
    if len(sys.argv) != 6:
        sys.exit(__doc__)
    tool, acip2rtf, data, corpus, work = (os.path.abspath(a) for a in sys.argv[1:])
    install_peer(work)
    listed, cases = read_fixture()
    styles = {}
    with open(os.path.join(corpus, "manifest.tsv"), encoding="utf-8") as f:
        header = f.readline().rstrip("\n").split("\t")
        for row in f:
            fields = dict(zip(header, row.rstrip("\n").split("\t")))
            styles[fields["file"][:-4]] = fields["line_end_space"]
    texts = sorted(n for n in os.listdir(corpus) if n.startswith("kangyur-") and n.endswith(".txt"))
    if not texts:
        fail("no corpus texts in " + corpus)

    scratch = os.path.join(work, "corpus")
    shutil.rmtree(scratch, ignore_errors=True)
    os.makedirs(scratch)
    check_cases(tool, work, cases, scratch)

    total = same_ewts = agreed = same_acip = 0
    differing, failures = [], []
    for name in texts:
        path = os.path.join(corpus, name)
        with open(path, "rb") as f:
            truth = lines_of(f.read())
        total += len(truth)

        ewts = translit(tool, "unicode-to-ewts", path)
        ewts_path = os.path.join(scratch, name[:-4] + ".ewts")
        with open(ewts_path, "wb") as f:
            f.write(ewts)
        ours = lines_of(ewts)
        back = lines_of(translit(tool, "ewts-to-unicode", ewts_path))
        if len(ours) != len(truth) or len(back) != len(truth):
            fail("%s: %d lines, its EWTS %d, read back %d" % (name, len(truth), len(ours), len(back)))
        theirs = peer(work, "to-wylie", path)
        for number, (t, o, b, p) in enumerate(zip(truth, ours, back, theirs), 1):
            where = "%s:%d" % (name, number)
            if b == t:
                same_ewts += 1
            else:
                failures.append("%s: EWTS %r reads back as %r" % (where, o, b))
            if o == p:
                agreed += 1
                if where in listed:
                    failures.append("%s: listed in peer-differences.tsv but agrees" % where)
            else:
                differing.append(where)
                if where not in listed:
                    failures.append("%s: ours %r, the peer's %r (not in peer-differences.tsv)"
                                    % (where, o, p))

        acip_path = os.path.join(scratch, name[:-4] + ".acp")
        with open(acip_path, "wb") as f:
            f.write(translit(tool, "unicode-to-acip", path))
        proc = run([acip2rtf, "--tables", data, "--unicode", "--warnings", acip_path])
        if proc.stderr:
            failures.append("%s: acip2rtf warned: %s" % (name, proc.stderr.decode("latin-1")[:300]))
        with open(acip_path + ".txt", "rb") as f:
            converted = lines_of(f.read())
        if len(converted) != len(truth):
            fail("%s: its ACIP converts to %d lines, not %d" % (name, len(converted), len(truth)))
        stripped = styles.get(name[:-4]) == "stripped"
        for number, (t, c) in enumerate(zip(truth, converted), 1):
            if stripped and c.endswith(TSHEG) and not t.endswith(TSHEG):
                c = c[:-1]
            if c == t:
                same_acip += 1
            else:
                failures.append("%s:%d: its ACIP converts to %r, not %r" % (name, number, c, t))

    print("EWTS read back: %d of %d lines" % (same_ewts, total))
    print("EWTS equal to the peer's: %d of %d lines (%.3f%%), %d listed differences"
          % (agreed, total, 100.0 * agreed / total, len(differing)))
    print("ACIP converted back: %d of %d lines" % (same_acip, total))
    for line in failures[:30]:
        print(line)
    if failures or agreed < MIN_AGREEMENT * total:
        fail("%d failures" % len(failures))


if __name__ == "__main__":
    main()
