#!/usr/bin/python3
"""A converted corpus excerpt rendered by LibreOffice to PDF: the Tibetan text is drawn only
by the three glyph fonts, never by a fallback font, and the Latin text by one other font; and
every code of every glyph font is drawn by its own font."""

import tempfile
import unittest
from pathlib import Path

import support
from support import FAMILIES, LATIN_FONT, PAR

EXCERPT_LINES = 150  # of the mantra-rich corpus file: Sanskrit stacks, visarga, head marks
RULES = Path(__file__).with_name("rules.acp")


def postscript_name(number):
    return f"{FAMILIES[number]}-Regular"


class RenderedFonts(unittest.TestCase):
    def test_tibetan_text_uses_only_the_glyph_fonts(self):
        corpus = support.corpus_dir() / "kangyur-sample-4.acp"
        self.assertTrue(corpus.is_file(), f"{corpus}: missing (set ACIP_CORPUS_DIR)")
        with tempfile.TemporaryDirectory() as tmp:
            tmp = Path(tmp)
            lines = corpus.read_bytes().splitlines(keepends=True)[:EXCERPT_LINES]
            excerpt = tmp / "excerpt.acp"
            excerpt.write_bytes(b"".join(lines) + RULES.read_bytes())
            document = support.convert([excerpt], tmp / "converted")[0]
            runs = support.rtf_runs(document.read_bytes())
            glyph_fonts = {r[0] for r in runs if r is not PAR and r[0] != LATIN_FONT
                           and r[1].strip(b" ")}
            self.assertEqual(glyph_fonts, set(FAMILIES), "the excerpt uses each glyph font")

            # The same text split in two documents: only its glyph runs, only its Latin runs.
            tibetan = tmp / "tibetan.rtf"
            tibetan.write_bytes(support.rtf_document(
                [r for r in runs if r is PAR or r[0] != LATIN_FONT]))
            latin = tmp / "latin.rtf"
            latin.write_bytes(support.rtf_document(
                [r for r in runs if r is PAR or r[0] == LATIN_FONT]))
            # Every code of every glyph font, as a reader decodes it through Mac Roman.
            rows = support.gen_fonts.read_encoding(support.ENCODING)
            every_code = tmp / "every-code.rtf"
            every_code.write_bytes(support.rtf_document(
                [run for n in FAMILIES
                 for run in ((n, bytes(r.code for r in rows if r.font == n)), PAR)]))
            whole, only_tibetan, only_latin, all_codes = support.render_pdf(
                [document, tibetan, latin, every_code], tmp / "pdf", tmp / "office")

            expected = {postscript_name(n) for n in FAMILIES}
            self.assertEqual(support.pdf_fonts(only_tibetan), expected)
            self.assertEqual(support.pdf_fonts(all_codes), expected)
            latin_fonts = support.pdf_fonts(only_latin)
            self.assertEqual(len(latin_fonts), 1, f"Latin text in {latin_fonts}")
            self.assertFalse(latin_fonts & expected)
            self.assertFalse({f for f in latin_fonts if "tibetan" in f.lower()})
            self.assertEqual(support.pdf_fonts(whole), expected | latin_fonts)


if __name__ == "__main__":
    unittest.main()
