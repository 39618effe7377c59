#!/usr/bin/python3
"""The committed glyph fonts: the generator reproduces them, the install step puts them where
fontconfig finds them, and they have the names, code maps, glyph kinds and line metrics that
documents rely on."""

import os
import subprocess
import tempfile
import unicodedata
import unittest
from pathlib import Path

from fontTools.ttLib import TTFont

import support
from support import FAMILIES, gen_fonts


def load_fonts():
    return {n: TTFont(support.font_path(n)) for n in FAMILIES}


class GeneratorReproducesFonts(unittest.TestCase):
    def test_generated_fonts_equal_committed_bytes(self):
        # Byte for byte: the output has fixed timestamps and no other varying field, so any
        # difference means the encoding, the source font or the generator changed and the
        # fonts must be regenerated (tools/datagen/gen_fonts.py) and committed.
        with tempfile.TemporaryDirectory() as tmp:
            self.assertEqual(gen_fonts.main(["--encoding", str(support.ENCODING),
                                             "--out", tmp]), 0)
            for family in FAMILIES.values():
                built = Path(tmp, f"{family}.ttf").read_bytes()
                committed = (support.FONT_DIR / f"{family}.ttf").read_bytes()
                if built != committed:
                    new, old = TTFont(Path(tmp, f"{family}.ttf")), TTFont(
                        support.FONT_DIR / f"{family}.ttf")
                    tables = sorted(t for t in set(new.keys()) | set(old.keys())
                                    if t == "GlyphOrder" or t not in new or t not in old
                                    or new.getTableData(t) != old.getTableData(t))
                    self.fail(f"{family}.ttf differs from what the generator makes "
                              f"(tables {tables}); run /usr/bin/python3 -m tools.datagen.gen_fonts")

    def test_generator_rejects_faulty_encoding_rows(self):
        header = "font\tcode\tkind\tunicode\treference\tname\n"
        spaces = "".join(f"{n}\t32\tspace\t0020\t\tspace\n" for n in FAMILIES)
        cases = {
            "vowel without reference": "42\t40\tvowel\t0F7C\t\tO\n",
            "stack with reference": "42\t107\tstack\t0F40\t0F40\tKA\n",
            "code 127": "42\t127\tstack\t0F40\t\tKA\n",
            "unknown font": "43\t107\tstack\t0F40\t\tKA\n",
            "bad hex": "42\t107\tstack\t0FXX\t\tKA\n",
            "duplicate code": "42\t107\tstack\t0F40\t\tKA\n42\t107\tstack\t0F41\t\tKHA\n",
            "no glyph in source": "42\t107\tstack\t0E01\t\tThai\n",
        }
        maker = gen_fonts.GlyphMaker(gen_fonts.DEFAULT_SOURCE)
        with tempfile.TemporaryDirectory() as tmp:
            path = Path(tmp, "encoding.tsv")
            for label, rows in cases.items():
                with self.subTest(label):
                    path.write_text(header + spaces + rows, encoding="utf-8")
                    with self.assertRaises(gen_fonts.EncodingError) as caught:
                        for row in gen_fonts.read_encoding(path):
                            maker.glyph(row)
                    # The message names the file and the line of the faulty row (the last one;
                    # the header and the three spaces come first).
                    line = len(rows.splitlines()) + 4
                    self.assertRegex(str(caught.exception), f"^{path}:{line}: ")


class InstallStep(unittest.TestCase):
    def test_installed_fonts_are_found_by_family_name(self):
        with tempfile.TemporaryDirectory() as tmp:
            dest = Path(tmp, "fonts", "acip2rtf")
            conf = Path(tmp, "fonts.conf")
            conf.write_text(f'<?xml version="1.0"?>\n<fontconfig><dir>{dest}</dir>'
                            f'<cachedir>{tmp}/cache</cachedir></fontconfig>\n')
            env = dict(os.environ, FONTCONFIG_FILE=str(conf))
            subprocess.run([str(support.ROOT / "scripts" / "install-fonts.sh"), str(dest)],
                           env=env, check=True, capture_output=True)
            self.assertTrue((dest / "OFL.txt").is_file())
            for family in FAMILIES.values():
                found = subprocess.run(["fc-match", "-f", "%{file}|%{family}", family],
                                       env=env, check=True, capture_output=True, text=True)
                self.assertEqual(found.stdout, f"{dest / (family + '.ttf')}|{family}")


class FontTables(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.fonts = load_fonts()
        cls.rows = gen_fonts.read_encoding(support.ENCODING)
        cls.source = TTFont(gen_fonts.DEFAULT_SOURCE)

    def test_names_are_the_documents_families_without_the_source_name(self):
        for number, font in self.fonts.items():
            name = font["name"]
            self.assertEqual(name.getDebugName(1), FAMILIES[number])
            self.assertEqual(name.getDebugName(2), "Regular")
            for record in name.names:
                self.assertNotIn("noto", record.toUnicode().lower(),
                                 f"{FAMILIES[number]} name ID {record.nameID}")
            self.assertIn("Google LLC", name.getDebugName(0))
            self.assertIn("acip2rtf", name.getDebugName(0))
            self.assertIn("Open Font License", name.getDebugName(13))
            self.assertEqual(font["OS/2"].fsType, 0, "embedding must be allowed")

    def test_code_maps_follow_mac_roman_and_have_no_symbol_table(self):
        for number, font in self.fonts.items():
            with self.subTest(FAMILIES[number]):
                tables = {(t.platformID, t.platEncID): t.cmap for t in font["cmap"].tables}
                self.assertEqual(set(tables), {(0, 3), (1, 0), (3, 1)})
                self.assertEqual(tables[0, 3], tables[3, 1])
                codes = {r.code for r in self.rows if r.font == number}
                self.assertEqual(set(tables[1, 0]), codes)
                for code in codes:
                    char = ord(bytes([code]).decode("mac_roman"))
                    self.assertEqual(tables[3, 1][char], tables[1, 0][code], f"code {code}")
                self.assertEqual(len(tables[3, 1]), len(codes))

    def test_each_code_has_the_glyph_kind_of_its_row(self):
        for row in self.rows:
            font = self.fonts[row.font]
            glyph_name = font["cmap"].getcmap(1, 0).cmap[row.code]
            glyph = font["glyf"][glyph_name]
            advance = font["hmtx"][glyph_name][0]
            where = f"{FAMILIES[row.font]} code {row.code} ({row.name})"
            if row.kind == "space":
                self.assertGreater(advance, 0, where)
                continue
            self.assertGreater(glyph.numberOfContours, 0, f"{where}: empty outline")
            if row.kind in gen_fonts.ZERO_ADVANCE \
                    and unicodedata.category(chr(row.unicode[0])) == "Mn":
                # A combining sign is drawn on the glyph before it, left of the pen.
                self.assertEqual(advance, 0, where)
                self.assertLess(glyph.xMin, 0, where)
            elif row.kind in gen_fonts.ZERO_ADVANCE:
                # A sign that the source font spaces (ku ru kha) keeps the source's advance.
                source_glyph = self.source.getBestCmap()[row.unicode[0]]
                self.assertEqual(advance, self.source["hmtx"][source_glyph][0], where)
                self.assertGreaterEqual(glyph.xMin, 0, where)
            else:
                self.assertGreater(advance, 0, where)

    def test_line_metrics_are_shared_and_cover_the_glyphs(self):
        # The lines are as high as the coded glyphs (documents keep their line spacing); the
        # deepest stacks that the layout draws may reach below them, as in the source font, and
        # only the clipping extent of Windows renderers covers every glyph.
        def metrics(font):
            os2, hhea = font["OS/2"], font["hhea"]
            return (hhea.ascent, hhea.descent, hhea.lineGap, os2.sTypoAscender,
                    os2.sTypoDescender, os2.sTypoLineGap, os2.usWinAscent, os2.usWinDescent)

        all_metrics = {metrics(f) for f in self.fonts.values()}
        self.assertEqual(len(all_metrics), 1, all_metrics)
        ascent, descent, line_gap, typo_ascent, typo_descent, _, win_ascent, win_descent = \
            all_metrics.pop()
        self.assertEqual((typo_ascent, typo_descent), (ascent, descent))
        self.assertGreaterEqual(win_ascent, ascent)
        self.assertGreaterEqual(win_descent, -descent)
        coded_extents = []
        for number, font in self.fonts.items():
            self.assertTrue(font["OS/2"].fsSelection & 0x80, "line spacing from typo metrics")
            glyf = font["glyf"]
            coded = set(font["cmap"].getcmap(1, 0).cmap.values())
            for name in font.getGlyphOrder():
                glyph = glyf[name]
                if glyph.numberOfContours:
                    where = f"{FAMILIES[number]} {name}"
                    self.assertLessEqual(glyph.yMax, win_ascent, where)
                    self.assertGreaterEqual(glyph.yMin, -win_descent, where)
                    if name in coded:
                        self.assertLessEqual(glyph.yMax, ascent, where)
                        self.assertGreaterEqual(glyph.yMin, descent, where)
                        coded_extents.append((glyph.yMin, glyph.yMax))
        # The line metrics are the coded glyphs' own extent, not more.
        self.assertEqual((min(e[0] for e in coded_extents), max(e[1] for e in coded_extents)),
                         (descent, ascent))

if __name__ == "__main__":
    unittest.main()
