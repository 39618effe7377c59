#!/usr/bin/python3
"""Every input form on every line of the corpus, through the command line.

Usage: input_forms_check.py ACIP2RTF DATA_DIR CORPUS_DIR WORK_DIR

For each corpus text (CORPUS_DIR/*.acp), acip2rtf writes its document and its text in EWTS,
Unicode and ACIP; each of those, read back with --from, must give
  - the same Unicode text, byte for byte;
  - the same glyph document, paragraph for paragraph. A line of ACIP that ends in a space
    after G or a vowel after G has the converter write one more space before the paragraph
    end, which no Unicode text tells: that space alone may be missing;
and no warning.
"""

import os
import shutil
import subprocess
import sys

FORMS = (("ewts", ".ewts.txt"), ("unicode", ".txt"), ("acip", ".acip.txt"))


def fail(message):
    sys.exit("input_forms_check: " + message)


def run(command):
    proc = subprocess.run(command, capture_output=True)
    if proc.returncode != 0 or proc.stderr:
        fail("%s: exit %d: %s" % (" ".join(command), proc.returncode,
                                  proc.stderr.decode("utf-8", "replace")[:500]))


def paragraphs(path):
    with open(path, "rb") as f:
        return f.read().split(b"\\par")


def main():
    if len(sys.argv) != 5:
        sys.exit(__doc__)
    acip2rtf, data, corpus, work = (os.path.abspath(a) for a in sys.argv[1:])
    texts = sorted(n for n in os.listdir(corpus) if n.endswith(".acp"))
    if not texts:
        fail("no corpus texts in " + corpus)
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)

    lines = exact = spaced = 0
    failures = []
    for name in texts:
        source = os.path.join(work, name)
        shutil.copyfile(os.path.join(corpus, name), source)
        with open(source, "rb") as f:
            source_lines = f.read().split(b"\n")
        run([acip2rtf, "--tables", data, "--warnings", "--unicode", "--ewts", "--acip", source])
        document = paragraphs(source + ".rtf")
        with open(source + ".txt", "rb") as f:
            unicode = f.read()
        for form, suffix in FORMS:
            made = os.path.join(work, "%s.from-%s" % (name, form))
            shutil.copyfile(source + suffix, made)
            run([acip2rtf, "--tables", data, "--warnings", "--from", form, "--unicode", made])
            with open(made + ".txt", "rb") as f:
                if f.read() != unicode:
                    failures.append("%s read as %s: its Unicode text differs" % (name, form))
            again = paragraphs(made + ".rtf")
            if len(again) != len(document):
                failures.append("%s read as %s: %d paragraphs, not %d"
                                % (name, form, len(again), len(document)))
                continue
            for number, (ours, theirs) in enumerate(zip(document, again)):
                lines += 1
                line = source_lines[number] if number < len(source_lines) else b""
                if ours == theirs:
                    exact += 1
                elif line.rstrip(b"\r").endswith(b" ") and ours == theirs + b" ":
                    spaced += 1
                else:
                    failures.append("%s:%d read as %s: %r, not %r"
                                    % (name, number + 1, form, theirs[-80:], ours[-80:]))

    print("paragraphs of the documents of EWTS, Unicode and ACIP text: %d, %d the same, %d but "
          "for the space at the end of a line" % (lines, exact, spaced))
    for line in failures[:30]:
        print(line)
    if failures:
        fail("%d failures" % len(failures))


if __name__ == "__main__":
    main()
