#!/usr/bin/python3
"""Writes the proof sheets of the glyph fonts into docs/, rendered by LibreOffice:
- docs/proof-sheet.pdf and docs/proof-sheet-N.png: every stack code of the main glyph font
  alone and with each vowel sign and mark form, every stack piece in a cluster that the tables
  build with it, the third glyph font's codes, and the punctuation;
- docs/sample-page.pdf and .png: the first page of a corpus text as the converter writes it.
Run with /usr/bin/python3 after building the converter (ACIP_CLI names it)."""

import shutil
import sys
import tempfile
from pathlib import Path

import support
from support import PAR, gen_fonts

DOCS = support.ROOT / "docs"
LANDSCAPE = (b"\\paperw16838\\paperh11906\\landscape\\margl567\\margr567\\margt567"
             b"\\margb567 ")
SAMPLE = "kangyur-sample-1.acp"
SAMPLE_LINES = 4


def label(text):
    return (support.LATIN_FONT, text.encode("latin-1") + b"  ")


def proof_runs(rows):
    main = [r for r in rows if r.font == 42]
    forms = [bytes([r.code]) for r in main if r.kind in ("vowel", "mark") and r.code != 177]
    forms.append(bytes([40, 177]))  # the anusvara of O follows the O sign
    runs = [label("Each stack alone, then with each vowel sign and mark form: "
                  + " ".join("+".join(str(b) for b in f) for f in forms)), PAR]

    def with_forms(glyphs):
        return (42, b" ".join([glyphs] + [glyphs + f for f in forms]))

    for row in main:
        if row.kind == "stack":
            runs += [label(f"{row.code} {row.name}"), with_forms(bytes([row.code])), PAR]
    # A piece is shown at the end of the shortest table cluster that ends with it, as the
    # converter writes it before a vowel sign.
    clusters = {}
    for table in ("Prefix", "Xtras", "Sanskrit"):
        for key, glyphs in support.read_table(support.ROOT / "data" / f"{table}.txt"):
            if len(glyphs) > 1:
                known = clusters.get(glyphs[-1])
                if known is None or len(key) < len(known[0]):
                    clusters[glyphs[-1]] = (key, glyphs)
    for row in main:
        if row.kind == "sub":
            if row.code in clusters:
                key, glyphs = clusters[row.code]
                runs += [label(f"{row.code} {row.name} in {key.decode('latin-1')}"),
                         with_forms(glyphs), PAR]
            else:
                runs += [label(f"{row.code} {row.name}: in no table cluster"), PAR]
    third = [r.code for r in rows if r.font == 44 and r.code != 32]
    for start in range(0, len(third), 24):
        part = third[start:start + 24]
        runs += [label(f"Zhonmig {part[0]}-{part[-1]}"), (44, b" ".join(bytes([c])
                                                                   for c in part)), PAR]
    punct = [bytes([r.code]) for r in main if r.kind == "punct"]
    runs += [label("punctuation"), (42, b" ".join(punct)), label("ZhonkarPlus"),
             (46, b"\x21 \x5b \x5d "), (42, bytes([102])), (46, bytes([158])), PAR]
    return runs


def main():
    rows = gen_fonts.read_encoding(support.ENCODING)
    DOCS.mkdir(exist_ok=True)
    with tempfile.TemporaryDirectory() as tmp:
        tmp = Path(tmp)
        proof = tmp / "proof-sheet.rtf"
        proof.write_bytes(support.rtf_document(proof_runs(rows), size=48, latin_size=16,
                                               page=LANDSCAPE))
        lines = (support.corpus_dir() / SAMPLE).read_bytes().splitlines(True)
        excerpt = tmp / "sample-page.acp"
        excerpt.write_bytes(b"".join(lines[:SAMPLE_LINES]))
        sample = support.convert([excerpt], tmp / "converted")[0]
        shutil.copyfile(sample, tmp / "sample-page.rtf")
        pdfs = support.render_pdf([proof, tmp / "sample-page.rtf"], tmp / "pdf",
                                  tmp / "office")
        for old in DOCS.glob("proof-sheet*"):
            old.unlink()
        for old in DOCS.glob("sample-page*"):
            old.unlink()
        for pdf in pdfs:
            shutil.copyfile(pdf, DOCS / pdf.name)
        support.pdf_to_png(DOCS / "proof-sheet.pdf", DOCS / "proof-sheet", 72)
        support.pdf_to_png(DOCS / "sample-page.pdf", tmp / "sample-page", 80)
        first = sorted(tmp.glob("sample-page-*.png"))[0]
        shutil.copyfile(first, DOCS / "sample-page.png")
    return 0


if __name__ == "__main__":
    sys.exit(main())
