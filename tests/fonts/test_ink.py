#!/usr/bin/python3
"""The glyph fonts draw each syllable as Noto Serif Tibetan draws its Unicode: every distinct
syllable of the corpus and a syllable of every table cluster with every vowel form, converted
alone, its glyph runs drawn in the glyph fonts and its Unicode in Noto Serif Tibetan with
HarfBuzz at 64 pixels per em, the ink of each within 2 pixels of the other's (F-score)."""

import os
import tempfile
import unicodedata
import unittest
from pathlib import Path

import ink
import support

# Real text: at least this share of syllable occurrences and of distinct syllables draws as
# Noto does.
OCCURRENCES = 0.995
DISTINCT = 0.98


def split_by_script(scored):
    """Whether a glyph run holds a code read as a Greek letter (pi, omega) or as the private-use
    character (the Apple logo): LibreOffice shapes it and the letters after it as runs of their
    own, so the layout of a stack cannot reach across it."""
    return any(unicodedata.name(char, "").startswith("GREEK")
               or unicodedata.category(char) == "Co"
               for _, text in scored.runs for char in text.decode("mac_roman"))


class InkCompareTool(unittest.TestCase):
    """The measure itself, on Noto's own drawing: the same text scores 1, another shape or
    place scores low."""

    def test_scores_follow_shape_and_place(self):
        noto = ink.NOTO
        cases = [  # (Unicode, text drawn in the tested font, lowest F, highest F)
            ("\u0f40", "\u0f40", 1.0, 1.0),  # the same letter
            ("\u0f66\u0f74", "\u0f66\u0f74", 1.0, 1.0),  # a stack with a ligated vowel sign
            ("\u0f40", "\u0f41", 0.0, 0.8),  # another letter
            ("\u0f40\u0f72", "\u0f40", 0.8, 0.97),  # a vowel sign missing
            ("\u0f40", "\u0f0b\u0f40", 0.0, 0.7),  # the same letter a tsheg (11 px) further on
        ]
        with tempfile.TemporaryDirectory() as tmp:
            # Noto itself as the tested font, its Unicode as a run of font 42.
            fonts = Path(tmp)
            for family in support.FAMILIES.values():
                (fonts / f"{family}.ttf").symlink_to(noto)
            scores = ink.compare_text([(u, [(42, t)]) for u, t, _, _ in cases], fonts)
        for (unicode, text, low, high), (f, precision, recall) in zip(cases, scores):
            with self.subTest(unicode=unicode, text=text):
                self.assertGreaterEqual(f, low)
                self.assertLessEqual(f, high)
                self.assertLessEqual(min(precision, recall), f + 1e-9)


class GlyphFontsDrawAsNoto(unittest.TestCase):
    def test_corpus_syllables(self):
        scored, left_out, unaligned = ink.measure_corpus()
        print("\n" + ink.report("corpus", scored), flush=True)
        self.assertEqual(unaligned, 0, "corpus lines whose syllables pair with no ground truth")
        self.assertEqual(left_out, [], "corpus syllables written partly as Latin text")
        occurrences, distinct = ink.shares(scored)
        self.assertGreaterEqual(occurrences, OCCURRENCES)
        self.assertGreaterEqual(distinct, DISTINCT)

    def test_table_syllables(self):
        # Under the sanitizers, which check the measure's memory and not the fonts, a slice.
        scored = ink.measure_tables(stride=int(os.environ.get("ACIP_INK_TABLE_STRIDE", "1")))
        split = [s for s in scored if split_by_script(s)]
        rest = [s for s in scored if not split_by_script(s)]
        print("\n" + ink.report("table clusters with each vowel form", rest) + "\n"
              + ink.report("of them split by a Greek-letter or private-use code", split, 5),
              flush=True)
        self.assertGreater(len(rest), 1000)
        faults = [f"{s.acip.decode('latin-1')} {s.unicode}: F {s.f:.3f}"
                  for s in ink.worst(rest, len(rest)) if s.f < ink.GOOD]
        self.assertEqual(faults[:30], [], f"{len(faults)} table syllables drawn unlike Noto")


if __name__ == "__main__":
    unittest.main()
