"""OpenType layout of the glyph fonts: the codes drawn through the source font's own layout.

A document keeps its 8-bit glyph codes. A renderer that shapes with OpenType (HarfBuzz in
LibreOffice, Qt and browsers) applies, under the DFLT and latn scripts that it gives this text:
1. the codes' own lookups: each code becomes the source font's glyphs for the Unicode it stands
   for (a stack code its letters, a piece its subjoined letter or the a-chung, a sign code its
   vowel sign or mark), and two codes that the converter writes in another order than Unicode
   (the anusvara of "Um" before the U) are put in Unicode's order;
2. the source font's own substitutions and positions for Tibetan, in their order and doing what
   they do there: its stacks, its ligatures of signs, its contextual forms, its mark-to-base and
   mark-to-mark anchors and its kerning (the contextual lookups rewritten to be applied faster,
   tools/datagen/context_speed.py).
So a run of codes is drawn as the source font draws its Unicode, whatever stack the tables
write. The fonts hold the source font's glyphs for the characters their codes stand for and
what its layout reaches from them. A renderer without OpenType draws the codes' own composed
glyphs, as before, and so does a renderer for a piece that starts a run (a code read as a Greek
letter starts a run of its own): with no stack before it, the piece keeps its own glyph."""

import copy
import unicodedata

from fontTools import subset
from fontTools.otlLib import builder as otl
from fontTools.ttLib import TTFont, newTable
from fontTools.ttLib.tables import otTables as ot
from fontTools.ttLib.tables._g_l_y_f import Glyph

from . import context_speed

LANGUAGE_SYSTEMS = ("DFLT", "latn")
SOURCE_SCRIPT = "tibt"
# Features that every OpenType renderer applies, whatever its settings: all substitutions go in
# the first, all positions in the second, so that none is left out and their order stays.
SUBSTITUTIONS, POSITIONS = "ccmp", "mark"
MARK_CLASS = 3  # GDEF glyph class of a mark
USE_MARK_FILTERING_SET = 0x0010


def code_name(code):
    return f"code{code:03d}"


def reordered_name(first, second):
    """The glyph that stands for two codes to be drawn in the other order."""
    return f"order{first:03d}_{second:03d}"


def combining(cp):
    """Whether a character is a vowel sign or mark drawn on a stack (not a subjoined letter nor
    the a-chung, which are part of the stack)."""
    return unicodedata.category(chr(cp)) == "Mn" and not 0x0F90 <= cp <= 0x0FBC and cp != 0x0F71


def source_subset(source_path, characters):
    """The source font cut down to the glyphs of the characters and what its layout reaches
    from them, with its layout tables; glyph names kept."""
    options = subset.Options()
    options.layout_features = ["*"]
    options.layout_scripts = ["*"]
    options.glyph_names = True
    options.notdef_outline = True
    options.hinting = False
    options.name_IDs = []
    options.drop_tables += ["DSIG"]
    font = TTFont(source_path)
    subsetter = subset.Subsetter(options)
    subsetter.populate(unicodes=sorted(characters))
    subsetter.subset(font)
    return font


def script_lookups(table, tag):
    """The lookups that the features of one script of a layout table use, in lookup order."""
    found = set()
    for record in table.ScriptList.ScriptRecord:
        if record.ScriptTag != tag:
            continue
        for system in [record.Script.DefaultLangSys] + [r.LangSys for r in
                                                        record.Script.LangSysRecord]:
            if system is not None:
                for index in system.FeatureIndex:
                    found.update(table.FeatureList.FeatureRecord[index].Feature.LookupListIndex)
    return sorted(found)


def shift_nested(lookup, offset):
    """Moves the indices of the lookups that a contextual lookup calls by offset."""
    def walk(value):
        if isinstance(value, list):
            for item in value:
                walk(item)
        elif isinstance(value, (ot.SubstLookupRecord, ot.PosLookupRecord)):
            value.LookupListIndex += offset
        elif isinstance(value, ot.BaseTable) and not isinstance(value, (ot.Coverage,
                                                                        ot.ClassDef)):
            for item in vars(value).values():
                walk(item)
    walk(lookup.SubTable)


def new_lookup(kind, subtables, flag=0):
    lookup = ot.Lookup()
    lookup.LookupType = kind
    lookup.LookupFlag = flag
    lookup.SubTable = subtables
    lookup.SubTableCount = len(subtables)
    return lookup


def layout_table(tag, lookups, feature, featured):
    """A GSUB or GPOS table of the lookups, those numbered in featured in one feature under the
    layout's scripts."""
    table = getattr(ot, tag)()
    table.Version = 0x00010000
    table.LookupList = ot.LookupList()
    table.LookupList.Lookup = lookups
    table.LookupList.LookupCount = len(lookups)
    record = ot.FeatureRecord()
    record.FeatureTag = feature
    record.Feature = ot.Feature()
    record.Feature.FeatureParams = None
    record.Feature.LookupListIndex = featured
    record.Feature.LookupCount = len(featured)
    table.FeatureList = ot.FeatureList()
    table.FeatureList.FeatureRecord = [record]
    table.FeatureList.FeatureCount = 1
    table.ScriptList = ot.ScriptList()
    table.ScriptList.ScriptRecord = []
    for script in LANGUAGE_SYSTEMS:
        system = ot.LangSys()
        system.LookupOrder = None
        system.ReqFeatureIndex = 0xFFFF
        system.FeatureIndex = [0]
        system.FeatureCount = 1
        script_record = ot.ScriptRecord()
        script_record.ScriptTag = script
        script_record.Script = ot.Script()
        script_record.Script.DefaultLangSys = system
        script_record.Script.LangSysRecord = []
        script_record.Script.LangSysCount = 0
        table.ScriptList.ScriptRecord.append(script_record)
    table.ScriptList.ScriptCount = len(table.ScriptList.ScriptRecord)
    wrapper = newTable(tag)
    wrapper.table = table
    return wrapper


def marks_left_of_the_pen(font):
    """Moves each zero-advance mark glyph of the source left until it ends at its origin, and its
    anchors with it, so that it is drawn where it was. The source draws its marks right of the
    origin, to be moved into place by their anchors; a line breaker that takes the ink of a mark
    for part of the line's width (Qt's does) would then find a line too wide where the mark
    ends it. The codes' own mark glyphs lie left of the pen in the same way. A mark moves by
    whole eighths of an em, so that at sizes of a multiple of 8 pixels it keeps its pixels."""
    glyf, hmtx = font["glyf"], font["hmtx"]
    classes = font["GDEF"].table.GlyphClassDef.classDefs
    step = font["head"].unitsPerEm // 8
    moved = {}
    for name in font.getGlyphOrder():
        glyph = glyf[name]
        if classes.get(name) == MARK_CLASS and hmtx[name][0] == 0 \
                and glyph.numberOfContours > 0 and glyph.xMax > 0:
            moved[name] = -(-glyph.xMax // step) * step
            glyph.coordinates.translate((-moved[name], 0))
            glyph.recalcBounds(glyf)
            hmtx[name] = (0, glyph.xMin)

    def move(anchors):
        for glyph, anchor in anchors:
            if glyph in moved and anchor is not None:
                anchor.XCoordinate -= moved[glyph]

    for lookup in font["GPOS"].table.LookupList.Lookup:
        for table in lookup.SubTable:
            if lookup.LookupType == 9:
                table = table.ExtSubTable
            if hasattr(table, "MarkArray"):  # mark-to-base, mark-to-ligature
                move(zip(table.MarkCoverage.glyphs,
                         (r.MarkAnchor for r in table.MarkArray.MarkRecord)))
            if hasattr(table, "Mark1Array"):  # mark-to-mark: the mark, and the mark under it
                move(zip(table.Mark1Coverage.glyphs,
                         (r.MarkAnchor for r in table.Mark1Array.MarkRecord)))
                for glyph, record in zip(table.Mark2Coverage.glyphs,
                                         table.Mark2Array.Mark2Record):
                    move((glyph, a) for a in record.Mark2Anchor)


class Layout:
    """The layout of one glyph font: the source glyphs it adds, and its GSUB, GPOS and GDEF."""

    def __init__(self, source_path, rows, coded):
        """rows: the encoding rows of the font; coded: the name of each coded glyph -> "base"
        or "mark"."""
        self.coded = coded
        characters = {cp for r in rows if r.kind != "space" for cp in r.unicode}
        self.source = source_subset(source_path, characters)
        marks_left_of_the_pen(self.source)
        cmap = self.source.getBestCmap()
        rows = [r for r in rows if r.kind != "space" and r.unicode
                and all(cp in cmap for cp in r.unicode)]
        # Each code's source glyphs, and those of two codes drawn in the other order: a mark
        # written before a vowel sign that Unicode puts after it (the anusvara of "Um"), not
        # one that only follows another sign (the anusvara over O).
        self.drawn = {code_name(r.code): [cmap[cp] for cp in r.unicode] for r in rows}
        vowels = [r.code for r in rows if r.kind == "vowel"]
        marks = [r.code for r in rows if r.kind == "mark" and combining(r.unicode[0])
                 and not any(combining(cp) for cp in r.reference)]
        self.reordered = {(m, v): self.drawn[code_name(v)] + self.drawn[code_name(m)]
                          for m in marks for v in vowels}

    def glyphs(self):
        """The glyphs the layout adds, by name, with their advances."""
        glyf, hmtx = self.source["glyf"], self.source["hmtx"]
        added = {name: (glyf[name], hmtx[name][0])
                 for name in self.source.getGlyphOrder() if name != ".notdef"}
        for pair in sorted(self.reordered):
            empty = Glyph()
            empty.numberOfContours = 0
            added[reordered_name(*pair)] = (empty, 0)
        return added

    def tables(self, glyph_order, plain=False):
        """GSUB, GPOS and GDEF of the font with its final glyph order; the source font's
        contextual lookups rewritten to be applied faster (tools/datagen/context_speed.py), unless
        plain."""
        glyph_map = {name: number for number, name in enumerate(glyph_order)}
        source_gdef = self.source["GDEF"].table
        gdef = newTable("GDEF")
        gdef.table = copy.deepcopy(source_gdef)
        classes = gdef.table.GlyphClassDef.classDefs
        classes.update({name: MARK_CLASS if kind == "mark" else 1
                        for name, kind in self.coded.items()})
        classes.update({reordered_name(*pair): MARK_CLASS for pair in self.reordered})
        for name in glyph_order:  # what the source leaves unclassed (punctuation) is a base
            classes.setdefault(name, 1)

        # The codes' own lookups: the codes of two signs swapped; the other codes that stand on
        # their own (stacks, punctuation) drawn as the source's glyphs; then the pieces and signs
        # after a source glyph (other marks passed over) drawn so too.
        own = []
        if self.reordered:
            own.append(new_lookup(4, [otl.buildLigatureSubstSubtable(
                {(code_name(m), code_name(v)): reordered_name(m, v)
                 for m, v in self.reordered})]))
        drawn = dict(self.drawn)
        drawn.update({reordered_name(*pair): g for pair, g in self.reordered.items()})
        pieces = {n for n in drawn if classes.get(n) == MARK_CLASS}
        own.append(new_lookup(2, [otl.buildMultipleSubstSubtable(
            {n: g for n, g in drawn.items() if n not in pieces})]))
        rule = ot.ChainContextSubst()
        rule.Format = 3
        bases = [n for n in self.source.getGlyphOrder()
                 if source_gdef.GlyphClassDef.classDefs.get(n) != MARK_CLASS]
        rule.BacktrackCoverage = [otl.buildCoverage(bases, glyph_map)]
        rule.InputCoverage = [otl.buildCoverage(pieces, glyph_map)]
        rule.LookAheadCoverage = []
        call = ot.SubstLookupRecord()
        call.SequenceIndex = 0
        call.LookupListIndex = len(own) + 1
        rule.SubstLookupRecord = [call]
        after_stack = new_lookup(6, [rule], USE_MARK_FILTERING_SET)
        after_stack.MarkFilteringSet = self.add_mark_set(gdef.table, sorted(pieces), glyph_map)
        own.append(after_stack)
        featured = list(range(len(own)))
        own.append(new_lookup(2, [otl.buildMultipleSubstSubtable(
            {n: g for n, g in drawn.items() if n in pieces})]))

        source_gsub = self.source["GSUB"].table
        lookups = own + [copy.deepcopy(lookup) for lookup in source_gsub.LookupList.Lookup]
        for lookup in lookups[len(own):]:
            shift_nested(lookup, len(own))
        featured += [i + len(own) for i in script_lookups(source_gsub, SOURCE_SCRIPT)]
        gsub = layout_table("GSUB", lookups, SUBSTITUTIONS, featured)
        source_gpos = self.source["GPOS"].table
        gpos = layout_table("GPOS", copy.deepcopy(source_gpos.LookupList.Lookup), POSITIONS,
                            script_lookups(source_gpos, SOURCE_SCRIPT))
        if not plain:
            for table in (gsub, gpos):
                context_speed.faster(table.tableTag, table.table, glyph_order)
        return gsub, gpos, gdef

    @staticmethod
    def add_mark_set(gdef, names, glyph_map):
        """Adds a mark filtering set to GDEF; returns its index."""
        sets = gdef.MarkGlyphSetsDef
        if sets is None:
            gdef.Version = 0x00010002
            sets = gdef.MarkGlyphSetsDef = ot.MarkGlyphSetsDef()
            sets.MarkSetTableFormat = 1
            sets.Coverage = []
        sets.Coverage.append(otl.buildCoverage(names, glyph_map))
        sets.MarkSetCount = len(sets.Coverage)
        return sets.MarkSetCount - 1
