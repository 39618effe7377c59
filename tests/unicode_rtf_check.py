#!/usr/bin/python3
"""The Unicode RTF documents of the corpus in LibreOffice.

Usage:
  unicode_rtf_check.py check ACIP2RTF DATA_DIR [CORPUS_DIR]
      Converts every CORPUS_DIR/*.acp (default: tests/corpus) with --unicode --unicode-rtf and
      opens each Unicode document in LibreOffice, headless: its text (the text export, after the
      BOM that it starts with) equals the --unicode text line for line, and the PDF of its first
      lines sets the Tibetan in a Unicode Tibetan font ("Noto Serif Tibetan", by pdffonts) and in
      none of the glyph fonts. A short text opened as a LibreOffice document gives its Tibetan
      the font, sizes and bold of complex-script text that the glyph document gives it.
  unicode_rtf_check.py measure ACIP2RTF DATA_DIR [CORPUS_DIR]
      Renders whole documents to PDF, the Unicode ones and the glyph ones (with the glyph fonts of
      data/fonts), and reports for each how many printed lines begin inside a syllable: the
      printed lines are the words of `pdftotext -bbox` grouped by their height on the page, and
      the characters they hold are matched, in order, with the document's text, so that each
      line break falls between two known characters. A break is inside a syllable unless a
      space, a tsheg, a shad or a visarga comes before it. Takes a few minutes.
"""

import glob
import html
import os
import re
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent / "fonts"))
import support  # noqa: E402

TIBETAN_UNICODE_FONT = "NotoSerifTibetan"  # its PDF name begins so
# A text with each type size and bold, and the complex-script formats that its runs must get in
# LibreOffice: (text, font family, size, bold).
STYLES_INPUT = b"KA KHA (GA NGA) _CA CHA_ JA\r\n[note] 12\r\n"
STYLES_EXPECTED = [
    ("\u0F40\u0F0B\u0F41\u0F0B", "Noto Serif Tibetan", "24pt", False),
    ("\u0F42\u0F0B\u0F44", "Noto Serif Tibetan", "18pt", False),
    ("\u0F45\u0F0B\u0F46", "Noto Serif Tibetan", "24pt", True),
    ("[note] ", "Times New Roman", "12pt", False),
    # Digits of Tibetan text are numerals, in the size of the Tibetan text.
    ("\u0F21\u0F22", "Noto Serif Tibetan", "24pt", False),
]
PDF_LINES = 120  # lines of each corpus text whose PDF is checked
# Characters after which a syllable ends and a line may break: tsheg, the shads and their kin,
# and the visarga, which ends a syllable of Sanskrit; spaces too.
BREAKS_AFTER = set("\u0F0B\u0F0C\u0F0D\u0F0E\u0F0F\u0F10\u0F11\u0F12\u0F13\u0F14\u0F7F")


def convert(acip2rtf, data_dir, work, names):
    result = subprocess.run([acip2rtf, "--tables", data_dir, "--unicode", "--unicode-rtf",
                             "-j", "0"] + names, cwd=work, capture_output=True, text=True)
    if result.returncode != 0:
        sys.exit("acip2rtf failed (%d): %s" % (result.returncode, result.stderr))


def office(documents, target, outdir, scratch):
    """Converts documents with LibreOffice in a private profile; returns the process."""
    scratch.mkdir(parents=True, exist_ok=True)
    command = [support.office_program(), "--headless", "--norestore",
               "-env:UserInstallation=" + (scratch / "profile").as_uri(),
               "--convert-to", target, "--outdir", str(outdir)] + [str(d) for d in documents]
    env = dict(os.environ, HOME=str(scratch))
    env.pop("DISPLAY", None)
    return subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)


def text_lines(path):
    text = path.read_text(encoding="utf-8")
    return text.split("\n")


def copy_corpus(corpus, work):
    """Copies the corpus texts into work; returns their names."""
    names = []
    for path in sorted(glob.glob(os.path.join(corpus, "*.acp"))):
        shutil.copy(path, work)
        names.append(os.path.basename(path))
    if not names:
        sys.exit("no corpus files in " + corpus)
    return names


def check(acip2rtf, data_dir, corpus):
    failed = False
    with tempfile.TemporaryDirectory() as tmp:
        work = Path(tmp)
        names = copy_corpus(corpus, work)
        heads = ["head-" + n for n in names]
        for name, head in zip(names, heads):
            # The first lines again, for the PDF.
            with open(work / name, "rb") as f:
                (work / head).write_bytes(b"".join(f.readlines()[:PDF_LINES]))
        (work / "styles.acp").write_bytes(STYLES_INPUT)
        convert(acip2rtf, data_dir, work, names + heads + ["styles.acp"])

        texts = office([work / (n + ".unicode.rtf") for n in names], "txt:Text (encoded):UTF8",
                       work / "txt", work / "scratch-txt")
        pdfs = office([work / (n + ".unicode.rtf") for n in heads], "pdf", work / "pdf",
                      work / "scratch-pdf")
        styles = office([work / "styles.acp.unicode.rtf"], "fodt", work / "fodt",
                        work / "scratch-fodt")
        for process in (texts, pdfs, styles):
            process.wait(timeout=600)
        failed = not check_styles(work / "fodt" / "styles.acp.unicode.fodt")

        for name in names:
            exported = work / "txt" / (name + ".unicode.txt")
            if not exported.is_file():
                print("FAIL %s: LibreOffice made no text" % name)
                failed = True
                continue
            raw = exported.read_text(encoding="utf-8")
            if not raw.startswith("\ufeff"):
                print("FAIL %s: the text export does not start with a BOM" % name)
                failed = True
            ours = text_lines(work / (name + ".txt"))
            theirs = raw.lstrip("\ufeff").split("\n")
            if ours == theirs:
                print("ok   %s: %d lines, the same as the Unicode text" % (name, len(ours) - 1))
                continue
            failed = True
            print("FAIL %s: %d lines, the Unicode text has %d" % (name, len(theirs), len(ours)))
            for number, (a, b) in enumerate(zip(ours, theirs), 1):
                if a != b:
                    print("  line %d: text %r, LibreOffice %r" % (number, a[:60], b[:60]))
                    break

        for name in heads:
            pdf = work / "pdf" / (name + ".unicode.pdf")
            if not pdf.is_file():
                print("FAIL %s: LibreOffice made no PDF" % name)
                failed = True
                continue
            fonts = support.pdf_fonts(pdf)
            glyph = {f for f in fonts if f.startswith("Zhon")}
            if not any(f.startswith(TIBETAN_UNICODE_FONT) for f in fonts) or glyph:
                print("FAIL %s: PDF fonts %s" % (name, sorted(fonts)))
                failed = True
            else:
                print("ok   %s: PDF fonts %s" % (name, sorted(fonts)))
    if failed:
        sys.exit("Unicode RTF check failed")


def check_styles(fodt):
    """Whether the runs of the styles text have the complex-script formats expected."""
    if not fodt.is_file():
        print("FAIL styles.acp: LibreOffice made no document")
        return False
    xml = fodt.read_text(encoding="utf-8")
    families = {m.group(1): m.group(2) for m in re.finditer(
        r'<style:font-face style:name="([^"]+)" svg:font-family="&apos;([^&]+)&apos;"', xml)}
    formats = {}
    for m in re.finditer(r'<style:style style:name="(T\d+)" style:family="text">\s*'
                         r'<style:text-properties([^>]*)/>', xml):
        props = dict(re.findall(r'([\w:-]+)="([^"]*)"', m.group(2)))
        formats[m.group(1)] = (families.get(props.get("style:font-name-complex")),
                               props.get("style:font-size-complex"),
                               props.get("style:font-weight-complex") == "bold")
    runs = {text: formats.get(name) for name, text in
            re.findall(r'<text:span text:style-name="(T\d+)">([^<]*)</text:span>', xml)}
    ok = True
    for text, family, size, bold in STYLES_EXPECTED:
        got = runs.get(text)
        if got != (family, size, bold):
            print("FAIL styles.acp: %r has complex-script format %r, not %r"
                  % (text, got, (family, size, bold)))
            ok = False
    if ok:
        print("ok   styles.acp: Tibetan and Latin runs keep their fonts, sizes and bold")
    return ok


# --- measure -----------------------------------------------------------------------------------

def printed_lines(pdf):
    """The printed lines of a PDF, in order: each the string of the characters of its words.
    Words that take room make the lines, by the height of their middle on the page; marks drawn
    on a stack (words of no width, which may sit well above or below it) join the nearest line."""
    page_html = subprocess.run(["pdftotext", "-bbox", str(pdf), "-"], capture_output=True,
                               check=True).stdout.decode("utf-8")
    word = re.compile(r'<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">'
                      r'(.*?)</word>')
    lines = []
    for page in page_html.split("<page ")[1:]:
        wide, marks = [], []
        for m in word.finditer(page):
            x0, y0, x1, y1 = (float(m.group(i)) for i in range(1, 5))
            entry = ((y0 + y1) / 2, y1 - y0, html.unescape(m.group(5)))
            (wide if x1 - x0 > 0.5 else marks).append(entry)
        wide.sort()
        page_lines = []  # [centre, height, text]
        for centre, height, text in wide:
            if page_lines and abs(centre - page_lines[-1][0]) < 0.4 * page_lines[-1][1]:
                page_lines[-1][2] += text
            else:
                page_lines.append([centre, height, text])
        for centre, _, text in marks:
            if page_lines:
                min(page_lines, key=lambda line: abs(line[0] - centre))[2] += text
        lines += [line[2] for line in page_lines]
    return lines


def breaks_inside(paragraphs, lines):
    """Printed lines, and those that begin inside a syllable. paragraphs are the document's
    text, each a list of (character, break allowed after it)."""
    count = inside = 0
    queue = iter(lines)
    for paragraph in paragraphs:
        solid = [i for i, (c, _) in enumerate(paragraph) if not c.isspace()]
        at = 0  # characters of the paragraph on the lines so far, spaces left out
        while at < len(solid):
            line = next(queue, None)
            if line is None:
                raise ValueError("the PDF ends before the text")
            held = sum(1 for c in line if not c.isspace())
            if held == 0:
                continue
            if at > 0:
                before, after = solid[at - 1], solid[at]
                spaced = any(paragraph[k][0].isspace() for k in range(before + 1, after))
                if not spaced and not paragraph[before][1]:
                    inside += 1
            count += 1
            at += held
            if at > len(solid):
                raise ValueError("a printed line runs past its paragraph: %r" % line[:40])
    return count, inside


def unicode_paragraphs(text_path):
    return [[(c, c in BREAKS_AFTER) for c in line] for line in text_lines(text_path)]


def glyph_paragraphs(rtf_path, encoding):
    """The glyph document's text as LibreOffice draws it: each byte in Mac Roman, a break
    allowed after the glyphs of tsheg, shad and space and after Latin spaces."""
    paragraphs = [[]]
    for run in support.rtf_runs(rtf_path.read_bytes()):
        if run is support.PAR:
            paragraphs.append([])
            continue
        font, data = run
        for byte in data:
            unicode = encoding.get((font, byte))
            allowed = unicode is not None and (unicode in BREAKS_AFTER or unicode == " ")
            paragraphs[-1].append((bytes([byte]).decode("mac_roman"), allowed))
    return paragraphs


def read_encoding(data_dir):
    encoding = {}
    with open(os.path.join(data_dir, "encoding.tsv"), encoding="utf-8") as f:
        header = None
        for line in f:
            if line.startswith("#") or not line.strip():
                continue
            fields = line.rstrip("\n").split("\t")
            if header is None:
                header = fields
                continue
            encoding[(int(fields[0]), int(fields[1]))] = "".join(
                chr(int(cp, 16)) for cp in fields[3].split())
    return encoding


def measure(acip2rtf, data_dir, corpus):
    encoding = read_encoding(data_dir)
    with tempfile.TemporaryDirectory() as tmp:
        work = Path(tmp)
        names = copy_corpus(corpus, work)
        convert(acip2rtf, data_dir, work, names)
        unicode_docs = [work / (n + ".unicode.rtf") for n in names]
        glyph_docs = [work / (n + ".rtf") for n in names]
        unicode_run = office(unicode_docs, "pdf", work / "unicode", work / "scratch-unicode")
        support.render_pdf(glyph_docs, work / "glyph", work / "scratch-glyph")
        unicode_run.wait(timeout=3600)
        totals = {"Unicode RTF": [0, 0], "glyph RTF": [0, 0]}
        for name in names:
            for kind, pdf, paragraphs in (
                    ("Unicode RTF", work / "unicode" / (name + ".unicode.pdf"),
                     unicode_paragraphs(work / (name + ".txt"))),
                    ("glyph RTF", work / "glyph" / (name + ".pdf"),
                     glyph_paragraphs(work / (name + ".rtf"), encoding))):
                count, inside = breaks_inside(paragraphs, printed_lines(pdf))
                totals[kind][0] += count
                totals[kind][1] += inside
                print("%s %-11s %6d printed lines, %4d begin inside a syllable (%.2f%%)"
                      % (name, kind, count, inside, 100 * inside / max(count, 1)))
        for kind, (count, inside) in totals.items():
            print("all         %-11s %6d printed lines, %4d begin inside a syllable (%.2f%%)"
                  % (kind, count, inside, 100 * inside / max(count, 1)))


def main():
    if len(sys.argv) < 4 or sys.argv[1] not in ("check", "measure"):
        sys.exit(__doc__)
    acip2rtf, data_dir = os.path.abspath(sys.argv[2]), os.path.abspath(sys.argv[3])
    corpus = sys.argv[4] if len(sys.argv) > 4 else str(support.corpus_dir())
    (check if sys.argv[1] == "check" else measure)(acip2rtf, data_dir, corpus)


if __name__ == "__main__":
    main()
