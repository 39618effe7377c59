#!/usr/bin/python3
"""Every glyph code that documents carry exists in its font: the glyph strings of the four
cluster tables, and every byte the converter writes in a glyph font when it converts the
corpus and a file that uses each of its vowel and punctuation rules."""

import tempfile
import unittest
from pathlib import Path

from fontTools.ttLib import TTFont

import support
from support import FAMILIES, LATIN_FONT, PAR

RULES = Path(__file__).with_name("rules.acp")


class Fonts:
    def __init__(self):
        self.fonts = {n: TTFont(support.font_path(n)) for n in FAMILIES}

    def missing(self, number, code):
        """Why code has no drawable glyph in font number, or None when it has one."""
        font = self.fonts[number]
        by_byte = font["cmap"].getcmap(1, 0).cmap
        by_unicode = font["cmap"].getcmap(3, 1).cmap
        name = by_byte.get(code)
        char = ord(bytes([code]).decode("mac_roman"))
        if name is None or by_unicode.get(char) != name:
            return "not in the code map"
        glyph = font["glyf"][name]
        if code != 32 and glyph.numberOfContours == 0:
            return "empty glyph"
        return None


class TableGlyphsExist(unittest.TestCase):
    def test_every_table_glyph_string_is_drawn_by_its_fonts(self):
        fonts = Fonts()
        faults = []
        for table in support.TABLES:
            path = support.ROOT / "data" / f"{table}.txt"
            self.assertTrue(path.is_file(), f"{path}: table missing")
            pairs = support.read_table(path)
            self.assertTrue(pairs, f"{path}: empty table")
            # Suffix glyphs are written in font 44 when they start a syllable, else in 42.
            numbers = (42, 44) if table == "Suffix" else (42,)
            for cluster, glyphs in pairs:
                for number in numbers:
                    for code in glyphs:
                        reason = fonts.missing(number, code)
                        if reason:
                            faults.append(f"{table}.txt {cluster.decode('latin-1')}: code "
                                          f"{code} in {FAMILIES[number]}: {reason}")
        self.assertEqual(faults[:20], [], f"{len(faults)} faults")


class ConverterOutputExists(unittest.TestCase):
    def test_every_code_written_in_a_glyph_font_is_drawn_by_it(self):
        corpus = sorted(support.corpus_dir().glob("*.acp"))
        self.assertTrue(corpus, "no corpus files found (set ACIP_CORPUS_DIR)")
        fonts = Fonts()
        used = {n: set() for n in FAMILIES}
        with tempfile.TemporaryDirectory() as tmp:
            documents = support.convert(corpus + [RULES], Path(tmp))
            for document in documents:
                for run in support.rtf_runs(document.read_bytes()):
                    if run is PAR or run[0] == LATIN_FONT:
                        continue
                    number, text = run
                    self.assertIn(number, FAMILIES, f"{document.name}: unknown font {number}")
                    used[number].update(text)
        faults = [f"code {code} in {FAMILIES[n]}: {fonts.missing(n, code)}"
                  for n, codes in used.items() for code in sorted(codes)
                  if fonts.missing(n, code)]
        self.assertEqual(faults, [])
        # The documents exercise each glyph font with more than spaces.
        for number, codes in used.items():
            self.assertTrue(codes - {32}, f"nothing written in {FAMILIES[number]}")


if __name__ == "__main__":
    unittest.main()
