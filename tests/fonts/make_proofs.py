#!/usr/bin/python3
"""Writes the proof sheets of the glyph fonts into docs/, rendered by LibreOffice, pictures at
150 dpi:
- docs/proof-sheet.pdf and docs/proof-sheet-N.png: the deepest stacks of the corpus's Sanskrit
  each above its Unicode in Noto Serif Tibetan; every stack code of the main glyph font alone
  and with each vowel sign and mark form; every stack piece in a cluster that the tables build
  with it; the third glyph font's codes, and the punctuation;
- docs/worst-before-after.pdf and .png: the corpus syllables that the glyph fonts drew least
  like Noto Serif Tibetan without their OpenType layout (as every renderer drew them before it),
  drawn without it, with it, and in Noto from their Unicode, with the F-scores of the ink
  comparison (tests/fonts/ink.py);
- docs/sample-page.pdf and .png: the first page of a corpus text as the converter writes it.
Run with /usr/bin/python3 after building the converter and ink_compare (ACIP_CLI names the
converter; ink_compare is looked for beside it)."""

import re
import shutil
import sys
import tempfile
from pathlib import Path

from fontTools.ttLib import TTFont

import ink
import support
from support import FAMILIES, PAR, TAB, gen_fonts

DOCS = support.ROOT / "docs"
DPI = 150
LANDSCAPE = (b"\\paperw16838\\paperh11906\\landscape\\margl567\\margr567\\margt567"
             b"\\margb567 ")
# Portrait, with tab stops for the columns of the before-and-after page.
PORTRAIT = (b"\\paperw11906\\paperh16838\\margl850\\margr850\\margt850\\margb850"
            b"\\tx3700\\tx6000\\tx8300 ")
SAMPLE = "kangyur-sample-1.acp"
SAMPLE_LINES = 4
NOTO_FONT = 50
NOTO_FAMILY = "Noto Serif Tibetan"
PLAIN = {42: 52, 44: 54, 46: 56}  # the glyph fonts without their layout, as fonts of a document
DEEPEST = 48  # stacks of the corpus shown above Noto's drawing
PER_LINE = 8
WORST = 15


def label(text):
    return (support.LATIN_FONT, text.encode("latin-1") + b"  ")


def depth(unicode):
    """(subjoined letters, signs below) of the deepest stack of a syllable: its depth, and
    then the a-chung and the U under it."""
    deepest, letters, below = (0, 0), 0, 0
    for char in unicode + " ":
        if 0x0F90 <= ord(char) <= 0x0FBC:
            letters += 1
        elif char in "\u0f71\u0f74":
            below += 1
        else:
            deepest, letters, below = max(deepest, (letters, below)), 0, 0
    return deepest


def deepest_stacks(scored):
    """The corpus's Sanskrit syllables (spelled with "+" or a Sanskrit letter) with the deepest
    stacks, deepest first."""
    sanskrit = [s for s in scored if re.search(rb"\+|[GDB]H|DZH|dH|Ksh|sh|[tdn]", s.acip)]
    return sorted(sanskrit, key=lambda s: (tuple(-d for d in depth(s.unicode)), -s.count,
                                           s.acip))[:DEEPEST]


def deep_stack_runs(scored):
    runs = [label(f"The {DEEPEST} deepest Sanskrit stacks of the corpus, as converted (glyph "
                  f"fonts), each line above their Unicode in {NOTO_FAMILY}"), PAR]
    stacks = deepest_stacks(scored)
    for start in range(0, len(stacks), PER_LINE):
        part = stacks[start:start + PER_LINE]
        runs.append(label("  ".join(s.acip.decode("latin-1") for s in part)))
        runs.append(PAR)
        for number, s in enumerate(part):
            runs += [(font, text) for font, text in s.runs]
            if number + 1 < len(part):
                runs.append((42, b"   "))
        runs.append(PAR)
        runs.append((NOTO_FONT, "   ".join(s.unicode for s in part)))
        runs.append(PAR)
    return runs


def proof_runs(rows, scored):
    main = [r for r in rows if r.font == 42]
    forms = [bytes([r.code]) for r in main if r.kind in ("vowel", "mark") and r.code != 177]
    forms.append(bytes([40, 177]))  # the anusvara of O follows the O sign
    runs = deep_stack_runs(scored)
    runs += [label("Each stack alone, then with each vowel sign and mark form: "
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


def plain_fonts(folder):
    """The glyph fonts without their OpenType layout, under families of their own."""
    folder.mkdir(parents=True, exist_ok=True)
    for family in FAMILIES.values():
        font = TTFont(support.FONT_DIR / f"{family}.ttf")
        for tag in ("GSUB", "GPOS"):
            del font[tag]
        for record in font["name"].names:
            if record.nameID in (1, 3, 4, 6, 16):
                text = record.toUnicode()
                record.string = text.replace(family, family + "Plain")
        font.save(folder / f"{family}.ttf")  # as the ink comparison looks for them


def worst_runs(corpus, plain_dir):
    """The corpus syllables drawn least like Noto without the layout: before, after, Noto."""
    before = {s.acip: s for s in ink.measure_corpus(plain_dir)[0]}
    after = {s.acip: s for s in corpus}
    worst = ink.worst([s for s in before.values() if s.acip in after], WORST)
    runs = [label(f"The {WORST} corpus syllables drawn least like {NOTO_FAMILY} without the "
                  "glyph fonts' OpenType layout (as before it): without the layout, with it, "
                  f"{NOTO_FAMILY} from their Unicode; F-score of the ink without and with the "
                  "layout; occurrences in the corpus"), PAR, PAR]
    for s in worst:
        runs.append(label(f"{s.acip.decode('latin-1')}   {s.f:.2f} / {after[s.acip].f:.2f}"
                          f"   {s.count}x"))
        runs.append(TAB)
        runs += [(PLAIN[font], text) for font, text in s.runs]
        runs.append(TAB)
        runs += after[s.acip].runs
        runs.append(TAB)
        runs.append((NOTO_FONT, s.unicode))
        runs.append(PAR)
    return runs


def main():
    rows = gen_fonts.read_encoding(support.ENCODING)
    corpus = ink.measure_corpus()[0]
    fonts = {NOTO_FONT: NOTO_FAMILY}
    fonts.update({plain: FAMILIES[font] + "Plain" for font, plain in PLAIN.items()})
    DOCS.mkdir(exist_ok=True)
    with tempfile.TemporaryDirectory() as tmp:
        tmp = Path(tmp)
        plain_fonts(tmp / "plain")
        proof = tmp / "proof-sheet.rtf"
        proof.write_bytes(support.rtf_document(proof_runs(rows, corpus), size=48, latin_size=16,
                                               page=LANDSCAPE, fonts=fonts))
        worst = tmp / "worst-before-after.rtf"
        worst.write_bytes(support.rtf_document(worst_runs(corpus, tmp / "plain"), size=32,
                                               latin_size=16, page=PORTRAIT, fonts=fonts))
        lines = (support.corpus_dir() / SAMPLE).read_bytes().splitlines(True)
        excerpt = tmp / "sample-page.acp"
        excerpt.write_bytes(b"".join(lines[:SAMPLE_LINES]))
        sample = support.convert([excerpt], tmp / "converted")[0]
        shutil.copyfile(sample, tmp / "sample-page.rtf")
        pdfs = support.render_pdf([proof, worst, tmp / "sample-page.rtf"], tmp / "pdf",
                                  tmp / "office", [tmp / "plain"])
        for pattern in ("proof-sheet*", "worst-before-after*", "sample-page*"):
            for old in DOCS.glob(pattern):
                old.unlink()
        for pdf in pdfs:
            shutil.copyfile(pdf, DOCS / pdf.name)
        support.pdf_to_png(DOCS / "proof-sheet.pdf", DOCS / "proof-sheet", DPI)
        for name in ("worst-before-after", "sample-page"):
            support.pdf_to_png(DOCS / f"{name}.pdf", tmp / name, DPI)
            shutil.copyfile(sorted(tmp.glob(f"{name}-*.png"))[0], DOCS / f"{name}.png")
    return 0


if __name__ == "__main__":
    sys.exit(main())
