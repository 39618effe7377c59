#!/usr/bin/python3
"""The contextual lookups rewritten to be applied faster (tools/datagen/context_speed.py) shape as the
lookups they were made from: HarfBuzz gives the same glyphs at the same places. On a small font,
for every string of up to five of its letters and marks with and without a joiner; on the glyph
fonts, against fonts made with the source font's lookups left as they are, for every corpus line
and every distinct corpus syllable, a third of the table syllables, syllables with a joiner or
another default-ignorable character put in, and random strings of codes."""

import copy
import itertools
import os
import random
import tempfile
import unittest
from pathlib import Path

import gi

gi.require_version("HarfBuzz", "0.0")
from gi.repository import HarfBuzz as hb  # noqa: E402

from fontTools.fontBuilder import FontBuilder  # noqa: E402
from fontTools.otlLib import builder as otl  # noqa: E402
from fontTools.pens.ttGlyphPen import TTGlyphPen  # noqa: E402
from fontTools.ttLib import newTable  # noqa: E402
from fontTools.ttLib.tables import otTables as ot  # noqa: E402

import ink  # noqa: E402
import support  # noqa: E402
from support import gen_fonts  # noqa: E402

from tools.datagen import context_speed, font_layout  # noqa: E402

# Characters put into syllables: the joiners, and other characters that a shaper may skip in a
# context (soft hyphen, combining grapheme joiner, word joiner, zero-width no-break space, a
# Mongolian variation selector).
IGNORABLES = "\u200d\u200c\u00ad\u034f\u2060\ufeff\u180b"
# A third of the table clusters (each with every vowel form); under the sanitizers fewer.
TABLE_STRIDE = 3 * int(os.environ.get("ACIP_INK_TABLE_STRIDE", "1"))

GLYPHS = [".notdef", "a", "b", "c", "d", "m", "x", "y", "z"]
LETTERS = "abcdm"  # m is a mark


def chain(subtable_kind, back, inputs, ahead, calls):
    """A chaining contextual subtable of glyph sets (format 3) calling lookups."""
    subtable = subtable_kind()
    subtable.Format = 3
    subtable.BacktrackCoverage = [otl.buildCoverage(g, MAP) for g in back]
    subtable.InputCoverage = [otl.buildCoverage(g, MAP) for g in inputs]
    subtable.LookAheadCoverage = [otl.buildCoverage(g, MAP) for g in ahead]
    records = []
    for index, lookup in calls:
        record = (ot.PosLookupRecord if subtable_kind is ot.ChainContextPos
                  else ot.SubstLookupRecord)()
        record.SequenceIndex, record.LookupListIndex = index, lookup
        records.append(record)
    if subtable_kind is ot.ChainContextPos:
        subtable.PosLookupRecord, subtable.PosCount = records, len(records)
    else:
        subtable.SubstLookupRecord, subtable.SubstCount = records, len(records)
    return subtable


MAP = {name: number for number, name in enumerate(GLYPHS)}


def class_def(classes):
    made = ot.ClassDef()
    made.classDefs = dict(classes)
    return made


def class_based(first, classes, rule_classes, lookup):
    """A chaining contextual subtable of glyph classes (format 2): first glyph, then glyphs of
    the given classes."""
    subtable = ot.ChainContextSubst()
    subtable.Format = 2
    subtable.Coverage = otl.buildCoverage([first], MAP)
    subtable.BacktrackClassDef = class_def({})
    subtable.InputClassDef = class_def(classes)
    subtable.LookAheadClassDef = class_def({})
    rule = ot.ChainSubClassRule()
    rule.Backtrack, rule.BacktrackGlyphCount = [], 0
    rule.Input, rule.InputGlyphCount = rule_classes, len(rule_classes) + 1
    rule.LookAhead, rule.LookAheadGlyphCount = [], 0
    record = ot.SubstLookupRecord()
    record.SequenceIndex, record.LookupListIndex = 0, lookup
    rule.SubstLookupRecord, rule.SubstCount = [record], 1
    rule_set = ot.ChainSubClassSet()
    rule_set.ChainSubClassRule, rule_set.ChainSubClassRuleCount = [rule], 1
    subtable.ChainSubClassSet = [None] * (max(classes.values()) + 1)
    subtable.ChainSubClassSet[classes[first]] = rule_set
    subtable.ChainSubClassSetCount = len(subtable.ChainSubClassSet)
    return subtable


def small_font():
    """A font of letters a b c d and the mark m whose contextual lookups hold what the rewrite
    works on: runs of subtables of single glyphs whose order matters (a b before a b c), an
    exception before them, contexts over windows before the glyph, a lookup that skips marks,
    a subtable of glyph classes, and positions."""
    fb = FontBuilder(1000, isTTF=True)
    fb.setupGlyphOrder(GLYPHS)
    fb.setupCharacterMap({ord(n): n for n in LETTERS})
    empty = TTGlyphPen(None).glyph()
    fb.setupGlyf({n: empty for n in GLYPHS})
    fb.setupHorizontalMetrics({n: (0 if n == "m" else 500, 0) for n in GLYPHS})
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    fb.setupNameTable({"familyName": "Small", "styleName": "Regular"})
    fb.setupOS2()
    fb.setupPost()
    sub, pos = ot.ChainContextSubst, ot.ChainContextPos

    def single(mapping):
        return font_layout.new_lookup(1, [otl.buildSingleSubstSubtable(mapping)])

    def ligature(components, glyph):
        return font_layout.new_lookup(4, [otl.buildLigatureSubstSubtable(
            {tuple(components): glyph})])

    gsub_lookups = [
        font_layout.new_lookup(6, [
            chain(sub, [], [["a"]], [["b"], ["b"]], []),  # an exception: no actions
            chain(sub, [], [["a"], ["b"]], [], [(0, 3)]),
            chain(sub, [], [["a"], ["b"], ["c"]], [], [(0, 4)]),  # a b matches first
            chain(sub, [], [["a"], ["c"]], [], [(0, 5)]),
            chain(sub, [], [["a"]], [["d"]], [(0, 5)]),
            chain(sub, [], [["b"]], [["a"]], [(0, 6)]),
            chain(sub, [["a", "b", "c", "d"], ["d"]], [["c"]], [], [(0, 6)]),
            chain(sub, [["d"]], [["c"]], [], [(0, 6)]),
            chain(sub, [["a", "b"], ["a", "b"], ["d"]], [["c"]], [], [(0, 6)]),
        ]),
        font_layout.new_lookup(6, [
            chain(sub, [], [["b"], ["c"]], [], [(0, 7)]),
            chain(sub, [], [["b"], ["d"]], [], [(1, 7)]),
            chain(sub, [["a"]], [["b"]], [["a"]], [(0, 7)]),
            class_based("d", {"d": 1, "c": 2}, [2], 5),
            chain(sub, [], [["d"]], [["a"]], [(0, 7)]),
        ], flag=8),  # marks skipped
        font_layout.new_lookup(6, [
            chain(sub, [["d"]], [["a"]], [["d"]], [(0, 5)]),
        ]),
        ligature(["a", "b"], "x"),
        ligature(["a", "b", "c"], "y"),
        single({"a": "z", "c": "z", "d": "y"}),
        single({"b": "y", "c": "x"}),
        single({"b": "x", "d": "x", "c": "y"}),
    ]
    value = otl.buildValue({"XAdvance": 100})
    gpos_lookups = [
        font_layout.new_lookup(8, [
            chain(pos, [], [["a", "z"]], [["c"]], [(0, 1)]),
            chain(pos, [], [["a", "z"]], [["d"]], [(0, 1)]),
            chain(pos, [["b"]], [["a", "z"]], [], [(0, 1)]),
            chain(pos, [["c"]], [["a", "z"]], [["x", "y"]], [(0, 1)]),
        ]),
        font_layout.new_lookup(1, [otl.buildSinglePosSubtable({"a": value, "z": value},
                                                               MAP)]),
    ]
    font = fb.font
    font["GSUB"] = font_layout.layout_table("GSUB", gsub_lookups, "ccmp", [0, 1, 2])
    font["GPOS"] = font_layout.layout_table("GPOS", gpos_lookups, "mark", [0])
    gdef = newTable("GDEF")
    gdef.table = ot.GDEF()
    gdef.table.Version = 0x00010000
    gdef.table.GlyphClassDef = class_def({n: 3 if n == "m" else 1 for n in GLYPHS[1:]})
    font["GDEF"] = gdef
    return font


def rewritten(font):
    font = copy.deepcopy(font)
    for tag in ("GSUB", "GPOS"):
        context_speed.faster(tag, font[tag].table, GLYPHS)
    return font


class Shaper:
    def __init__(self, font, folder, name):
        path = Path(folder, name)
        font.save(path)
        self.font = hb.font_create(hb.face_create(hb.blob_create_from_file(str(path)), 0))

    def shape(self, text, features=()):
        buf = hb.buffer_create()
        codepoints = [ord(c) for c in text]
        hb.buffer_add_codepoints(buf, codepoints, 0, len(codepoints))
        hb.buffer_guess_segment_properties(buf)
        hb.shape(self.font, buf, [hb.feature_from_string(f.encode())[1] for f in features])
        return [(GLYPHS[i.codepoint], p.x_advance, p.x_offset, p.y_offset)
                for i, p in zip(hb.buffer_get_glyph_infos(buf),
                                hb.buffer_get_glyph_positions(buf))]


def strings():
    """Every string of up to five letters and marks, and with a joiner put in after its first
    letter."""
    for length in range(1, 6):
        for letters in itertools.product(LETTERS, repeat=length):
            text = "".join(letters)
            yield text
            if length > 1:
                yield text[0] + "\u200d" + text[1:]
                yield text[0] + "\u200c" + text[1:]


def differences(first, second, texts):
    return [(t, first.shape(t), second.shape(t)) for t in texts
            if first.shape(t) != second.shape(t)]


class SmallFont(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.TemporaryDirectory()
        cls.plain_font = small_font()
        cls.fast_font = rewritten(cls.plain_font)
        cls.plain = Shaper(cls.plain_font, cls.folder.name, "plain.ttf")
        cls.fast = Shaper(cls.fast_font, cls.folder.name, "fast.ttf")
        cls.texts = list(strings())

    @classmethod
    def tearDownClass(cls):
        cls.folder.cleanup()

    def test_the_rewrite_made_rule_sets_and_guards_and_left_classes_alone(self):
        lookups = self.fast_font["GSUB"].table.LookupList.Lookup
        formats = [[s.Format for s in lookup.SubTable] for lookup in lookups[:3]]
        self.assertIn(1, formats[0])  # the single-glyphed subtables became rule sets
        guards = [s for s in lookups[0].SubTable if s.Format == 3 and not s.SubstLookupRecord]
        self.assertGreater(len(guards), 1)  # the exception and at least one guard
        self.assertIn(2, formats[1])
        self.assertEqual(formats[2], [3])  # one subtable: no guard pays
        gpos = self.fast_font["GPOS"].table.LookupList.Lookup[0].SubTable
        self.assertTrue(any(s.Format == 3 and not s.PosLookupRecord for s in gpos))

    def test_every_short_string_shapes_alike(self):
        # The lookups change the glyphs or positions of many of these strings...
        self.assertGreater(sum(self.plain.shape(t) != self.plain.shape(t, ["-ccmp", "-mark"])
                               for t in self.texts), 1000)
        # ...and the rewrite does so alike.
        self.assertEqual(differences(self.plain, self.fast, self.texts)[:5], [])

    def test_faulty_rewrites_shape_otherwise(self):
        # What the rewrite must not do, each shown by a string that then shapes otherwise: try a
        # glyph's rules in another order; name .notdef in a guard (a joiner, drawn by .notdef,
        # would then count as a glyph of the guard's context but be skipped by a rule); guard
        # where a rule matches.
        def reverse_rules(lookup):
            for subtable in lookup.SubTable:
                if subtable.Format == 1:
                    for rule_set in subtable.ChainSubRuleSet:
                        rule_set.ChainSubRule.reverse()

        def guard_contexts(lookup, change):
            for subtable in lookup.SubTable:
                if subtable.Format == 3 and not subtable.SubstLookupRecord:
                    for coverage in subtable.BacktrackCoverage + subtable.LookAheadCoverage:
                        change(coverage.glyphs)
                        coverage.glyphs.sort(key=MAP.get)

        cases = [
            ("rules of a in reverse order", reverse_rules, "abc"),
            ("guards naming .notdef",
             lambda lookup: guard_contexts(lookup, lambda glyphs: glyphs.insert(0, ".notdef")),
             "a\u200db"),
            ("guards taking every glyph",
             lambda lookup: guard_contexts(lookup, lambda glyphs: glyphs.extend(
                 g for g in GLYPHS[1:] if g not in glyphs)), "ab"),
        ]
        for what, fault, text in cases:
            with self.subTest(what):
                broken = copy.deepcopy(self.fast_font)
                fault(broken["GSUB"].table.LookupList.Lookup[0])
                shaper = Shaper(broken, self.folder.name, "broken.ttf")
                self.assertEqual(self.plain.shape(text), self.fast.shape(text))
                self.assertNotEqual(self.plain.shape(text), shaper.shape(text))

    def test_a_guard_that_hides_a_rule_is_refused(self):
        rules = [context_speed.Rule(frozenset({1}), (), (frozenset({2}),)),
                 context_speed.Rule(frozenset({1}), (frozenset({3}),), ())]
        # Each side alone leaves a rule out; both sides together are needed.
        self.assertEqual(context_speed.guard_sides(rules, 10),
                         [((frozenset({3}),), (frozenset({2}),))])
        cases = [  # (excluded before, excluded after, rule, ruled out)
            ((), (frozenset({2}),), rules[0], True),
            ((), (frozenset({2}),), rules[1], False),
            ((frozenset({3}),), (), rules[1], True),
            ((frozenset({3, 4}),), (frozenset({5}),), rules[0], False),
        ]
        for back, ahead, rule, expected in cases:
            with self.subTest(back=back, ahead=ahead, rule=rule):
                self.assertEqual(context_speed.rules_out(back, ahead, rule), expected)


class GlyphFontsShapeAlike(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.TemporaryDirectory()
        cls.plain = Path(cls.folder.name)
        if gen_fonts.main(["--encoding", str(support.ENCODING), "--out", str(cls.plain),
                           "--plain-contexts"]) != 0:
            raise RuntimeError("the generator failed")

    @classmethod
    def tearDownClass(cls):
        cls.folder.cleanup()

    def assertShapeAlike(self, options, text, what):
        fast = ink.run_tool(["--glyphs"] + options, text)
        plain = ink.run_tool(["--glyphs"] + options, text, self.plain)
        inputs = text.splitlines()
        faults = [f"{inputs[i]!r}: {plain[i]} | {fast[i]}"
                  for i in range(len(inputs)) if fast[i] != plain[i]]
        self.assertEqual(faults[:5], [], f"{len(faults)} of {len(inputs)} {what} shape otherwise")
        # Nearly every one has glyphs (a syllable written as Latin text has none).
        shaped = sum(len(line.split("\t")[0].split()) > 1 for line in fast)
        self.assertGreater(shaped, 0.9 * len(fast))

    def test_corpus_lines_and_syllables(self):
        lines = [line for path in sorted(support.corpus_dir().glob("*.acp"))
                 for line in path.read_bytes().split(b"\r\n")
                 if line.strip() and b"\t" not in line]
        syllables = sorted({acip for acip, _ in ink.corpus_syllables().counts})
        self.assertGreater(len(lines), 8000)
        text = "".join(s.decode("latin-1") + "\n" for s in lines + syllables)
        self.assertShapeAlike(["--syllables", str(support.ROOT / "data")], text,
                              "corpus lines and syllables")

    def test_table_syllables(self):
        syllables = ink.table_syllables(stride=TABLE_STRIDE)
        text = "".join(s.decode("latin-1") + "\n" for s, _ in syllables)
        self.assertShapeAlike(["--syllables", str(support.ROOT / "data")], text,
                              "table syllables")

    def test_ignorable_characters_and_random_codes(self):
        # Items of glyph runs: corpus syllables with an ignorable character after each of their
        # characters in turn, and random strings of the codes of each font.
        runs = [line.split("\t")[-1] for line in ink.run_tool(
            ["--glyphs", "--syllables", str(support.ROOT / "data")],
            "".join(s.decode("latin-1") + "\n"
                    for s, _ in sorted(ink.corpus_syllables().counts)))]
        items = []
        for line in runs:
            parts = [(font, bytes.fromhex(hex_).decode("mac_roman"))
                     for font, hex_ in (run.split(":") for run in line.split())]
            for char in IGNORABLES:
                for number, (font, text) in enumerate(parts):
                    for at in range(1, len(text) + 1):
                        changed = parts[:number] + [(font, text[:at] + char + text[at:])] \
                            + parts[number + 1:]
                        items.append(changed)
        codes = {}
        for row in gen_fonts.read_encoding(support.ENCODING):
            codes.setdefault(row.font, []).append(row.code)
        rng = random.Random(11)
        for _ in range(50000):
            font = rng.choice(sorted(codes))
            text = bytes(rng.choice(codes[font]) for _ in range(rng.randint(2, 24)))
            items.append([(str(font), text.decode("mac_roman"))])
        self.assertGreater(len(items), 100000)
        text = "".join("x\t" + "\t".join(f"{font}\t{t}" for font, t in item) + "\n"
                       for item in items)
        self.assertShapeAlike([], text, "items")


if __name__ == "__main__":
    unittest.main()
