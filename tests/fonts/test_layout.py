#!/usr/bin/python3
"""The glyph fonts' OpenType layout, shaped with HarfBuzz: codes become the source font's glyphs
at the source font's places, under the scripts a renderer gives text read as Mac Roman, with
every glyph classed; without the layout, and for a piece that starts a run, the codes' own
glyphs stand."""

import unittest

import gi

gi.require_version("HarfBuzz", "0.0")
from gi.repository import HarfBuzz as hb  # noqa: E402

from fontTools.ttLib import TTFont  # noqa: E402

import support  # noqa: E402
from support import FAMILIES, gen_fonts  # noqa: E402


class Shaper:
    def __init__(self, path):
        self.font = hb.font_create(hb.face_create(hb.blob_create_from_file(str(path)), 0))
        font = TTFont(path)
        self.names = font.getGlyphOrder()
        glyf = font["glyf"]
        self.left = [getattr(glyf[n], "xMin", 0) if glyf[n].numberOfContours else 0
                     for n in self.names]

    def shape(self, text, features=()):
        """(glyph name, x, y) of each glyph, x the left edge of its ink from the start of the
        text; and the advance of the text."""
        buf = hb.buffer_create()
        codepoints = [ord(c) for c in text]
        hb.buffer_add_codepoints(buf, codepoints, 0, len(codepoints))
        hb.buffer_guess_segment_properties(buf)
        hb.shape(self.font, buf, [hb.feature_from_string(f.encode())[1] for f in features])
        out, pen = [], 0
        for info, pos in zip(hb.buffer_get_glyph_infos(buf), hb.buffer_get_glyph_positions(buf)):
            out.append((self.names[info.codepoint],
                        pen + pos.x_offset + self.left[info.codepoint], pos.y_offset))
            pen += pos.x_advance
        return out, pen


def codes(*values):
    return bytes(values).decode("mac_roman")


class Layout(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.fonts = {n: Shaper(support.font_path(n)) for n in FAMILIES}
        cls.noto = Shaper(gen_fonts.DEFAULT_SOURCE)
        cls.rows = gen_fonts.read_encoding(support.ENCODING)

    def test_codes_are_drawn_as_the_source_font_draws_their_unicode(self):
        cases = [  # (what, glyph codes of font 42, the Unicode they stand for)
            ("U under SA", codes(116, 36), "\u0f66\u0f74"),
            ("stack with U: BSGRUBS", codes(121, 65, 229, 37, 121, 116),
             "\u0f56\u0f66\u0f92\u0fb2\u0f74\u0f56\u0f66"),
            ("anusvara written before the U", codes(102, 61, 36), "\u0f40\u0f74\u0f7e"),
            ("O with its anusvara", codes(98, 40, 177), "\u0f68\u0f7c\u0f7e"),
            ("a-chung and U under HA", codes(107, 194, 80), "\u0f67\u0f71\u0f74\u0f7e"),
            ("narrow O and I across stacks: PO'I", codes(111, 40, 46, 35),
             "\u0f54\u0f7c\u0f60\u0f72"),
            ("RDYU, its stack code read as a private-use character, in one run",
             codes(240, 133, 37),
             "\u0f62\u0fa1\u0fb1\u0f74"),
            ("ku ru kha keeps its advance", codes(110, 201), "\u0f53\u0fbe"),
            ("deep Sanskrit stack", codes(114, 163, 163, 88, 35),
             "\u0f51\u0f9f\u0f9f\u0fad\u0f72"),
        ]
        for what, text, unicode in cases:
            with self.subTest(what):
                self.assertEqual(self.fonts[42].shape(text), self.noto.shape(unicode))

    def test_without_the_layout_the_codes_own_glyphs_stand(self):
        text = codes(116, 36, 102, 61, 36)
        shaped, _ = self.fonts[42].shape(text, ["-ccmp", "-mark"])
        self.assertEqual([g[0] for g in shaped], [f"code{c:03d}" for c in (116, 36, 102, 61, 36)])

    def test_a_piece_that_starts_a_run_keeps_its_own_glyph(self):
        # Code 185 (subjoined SH) reads as a Greek letter, which LibreOffice shapes as a run of
        # its own (so too a piece after code 240, read as a private-use character): with no stack
        # before it the piece is drawn as without the layout, under the stack of the run before.
        shaped, advance = self.fonts[42].shape(codes(185, 112))
        self.assertEqual([g[0] for g in shaped], ["code185", "code112"])
        self.assertEqual(advance, 0)

    def test_layout_is_under_the_scripts_of_text_read_as_mac_roman(self):
        for number in (42, 44):
            font = TTFont(support.font_path(number))
            for tag, feature in (("GSUB", "ccmp"), ("GPOS", "mark")):
                table = font[tag].table
                with self.subTest(FAMILIES[number], table=tag):
                    scripts = {r.ScriptTag: r.Script for r in table.ScriptList.ScriptRecord}
                    self.assertEqual(set(scripts), {"DFLT", "latn"})
                    for script in scripts.values():
                        features = [table.FeatureList.FeatureRecord[i].FeatureTag
                                    for i in script.DefaultLangSys.FeatureIndex]
                        self.assertEqual(features, [feature])

    def test_every_glyph_has_a_class_and_the_codes_the_class_of_their_kind(self):
        for number in FAMILIES:
            font = TTFont(support.font_path(number))
            classes = font["GDEF"].table.GlyphClassDef.classDefs
            by_code = font["cmap"].getcmap(1, 0).cmap
            with self.subTest(FAMILIES[number]):
                self.assertEqual([n for n in font.getGlyphOrder() if n not in classes], [])
                for row in (r for r in self.rows if r.font == number):
                    name = by_code[row.code]
                    advance = font["hmtx"][name][0]
                    expected = 3 if row.kind in gen_fonts.ZERO_ADVANCE and advance == 0 else 1
                    self.assertEqual(classes[name], expected, f"code {row.code} ({row.name})")


if __name__ == "__main__":
    unittest.main()
