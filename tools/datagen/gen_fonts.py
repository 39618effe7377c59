#!/usr/bin/python3
"""Builds the glyph fonts Zhonkar, Zhonmig and ZhonkarPlus from Noto Serif Tibetan.

Every row of data/encoding.tsv gives one code of one font the glyph that shaping its Unicode
sequence with HarfBuzz gives:
- stack, punct, space: the sequence shaped alone, all its glyphs merged into one outline with
  the shaped advance;
- sub, vowel, mark: the reference shaped and then the sequence after it; the glyphs the
  sequence adds keep the positions they get there, measured from the end of the reference's
  advance, and become one glyph of advance 0 whose outline lies left of the pen. Where the
  font draws them only inside a ligature with the reference, they are cut out of that
  ligature by matching their outline, or else put at the ligature's lower right corner, where
  the font's ligatures have a sign below the stack; a vowel sign under a stack of two or more
  letters goes no higher than mark attachment puts it, to clear the pieces composed above it.
  A sign that the source font spaces (ku ru kha) keeps the source's advance.
These coded glyphs are what a renderer without OpenType draws. Each font also holds the source
font's glyphs and layout for the characters its codes stand for, and lookups that turn the codes
into them (tools/datagen/font_layout.py), so that a renderer with OpenType draws every stack as the
source font draws its Unicode; the source font's contextual lookups are rewritten to be applied
faster with the same result (tools/datagen/context_speed.py).

The output is deterministic: the timestamps are those of the source font, so running the
generator again with the same packages gives the same bytes.

Run with Debian's own Python 3, which sees python3-fonttools and python3-gi:
    /usr/bin/python3 -m tools.datagen.gen_fonts [--encoding FILE] [--source FONT] [--out DIR] [--notes]
                                          [--plain-contexts]
"""

import argparse
import sys
import unicodedata
from collections import Counter
from dataclasses import dataclass
from pathlib import Path

import gi

gi.require_version("HarfBuzz", "0.0")
from gi.repository import HarfBuzz as hb  # noqa: E402

from fontTools.fontBuilder import FontBuilder  # noqa: E402
from fontTools.pens.boundsPen import BoundsPen  # noqa: E402
from fontTools.pens.recordingPen import DecomposingRecordingPen  # noqa: E402
from fontTools.pens.transformPen import TransformPen  # noqa: E402
from fontTools.pens.ttGlyphPen import TTGlyphPen  # noqa: E402
from fontTools.ttLib import TTFont  # noqa: E402
from fontTools.ttLib.tables._c_m_a_p import cmap_classes  # noqa: E402
from fontTools.ttLib.tables._g_l_y_f import flagOverlapSimple  # noqa: E402

from . import ROOT, font_layout  # noqa: E402

DEFAULT_SOURCE = Path("/usr/share/fonts/truetype/noto/NotoSerifTibetan-Regular.ttf")

# RTF font number -> family name of the font file written for it.
FAMILIES = {42: "Zhonkar", 44: "Zhonmig", 46: "ZhonkarPlus"}
ADVANCING = {"stack", "punct", "space"}
ZERO_ADVANCE = {"sub", "vowel", "mark"}
VERSION = "1.000"
OWN_COPYRIGHT = ("Copyright 2026 The acip2rtf Authors: glyph fonts Zhonkar, Zhonmig and "
                 "ZhonkarPlus, re-encoded and composed for 8-bit ACIP documents.")


class EncodingError(Exception):
    pass


@dataclass
class Row:
    where: str  # file:line of the row, for messages
    font: int
    code: int
    kind: str
    unicode: list
    reference: list
    name: str


def parse_codepoints(text, path, line, column):
    try:
        return [int(part, 16) for part in text.split()]
    except ValueError:
        raise EncodingError(f"{path}:{line}: {column} '{text}' is not hex code points")


def read_encoding(path):
    """Rows of the encoding file, checked for what the generator relies on."""
    try:
        lines = path.read_text(encoding="utf-8").splitlines()
    except (OSError, UnicodeDecodeError) as e:
        raise EncodingError(f"{path}: cannot read: {e}")
    rows = []
    header = None
    seen = {}
    for number, text in enumerate(lines, 1):
        if not text.strip() or text.startswith("#"):
            continue
        fields = text.split("\t")
        if header is None:
            header = fields
            if header[:6] != ["font", "code", "kind", "unicode", "reference", "name"]:
                raise EncodingError(f"{path}:{number}: unexpected header {header}")
            continue
        if len(fields) < 6:
            raise EncodingError(f"{path}:{number}: {len(fields)} fields, 6 expected")
        try:
            font, code = int(fields[0]), int(fields[1])
        except ValueError:
            raise EncodingError(f"{path}:{number}: font and code must be decimal numbers")
        kind = fields[2]
        if font not in FAMILIES:
            raise EncodingError(f"{path}:{number}: unknown font {font}")
        if not 32 <= code <= 255 or code == 127:
            raise EncodingError(f"{path}:{number}: code {code} outside 32..255 or 127")
        if kind not in ADVANCING | ZERO_ADVANCE:
            raise EncodingError(f"{path}:{number}: unknown kind '{kind}'")
        if (code == 32) != (kind == "space"):
            raise EncodingError(f"{path}:{number}: code 32 and only code 32 is a space")
        unicode = parse_codepoints(fields[3], path, number, "unicode")
        reference = parse_codepoints(fields[4], path, number, "reference")
        if kind != "space" and not unicode:
            raise EncodingError(f"{path}:{number}: empty unicode")
        if (kind in ZERO_ADVANCE) != bool(reference):
            raise EncodingError(f"{path}:{number}: kind {kind} "
                                + ("needs a reference" if kind in ZERO_ADVANCE
                                   else "takes no reference"))
        if (font, code) in seen:
            raise EncodingError(f"{path}:{number}: font {font} code {code} already given "
                                f"on line {seen[font, code]}")
        seen[font, code] = number
        rows.append(Row(f"{path}:{number}", font, code, kind, unicode, reference, fields[5]))
    if header is None:
        raise EncodingError(f"{path}: no header line")
    for font in FAMILIES:
        if (font, 32) not in seen:
            raise EncodingError(f"{path}: font {font} has no space at code 32")
    return rows


class Shaper:
    """HarfBuzz shaping of code point sequences with the source font."""

    def __init__(self, path, gsub_tags):
        blob = hb.blob_create_from_file(str(path))
        self.font = hb.font_create(hb.face_create(blob, 0))
        self.gsub_tags = gsub_tags

    def shape(self, codepoints, plain_from=None):
        """(glyph id, cluster, x advance, x offset, y offset) of each output glyph.

        With plain_from, no substitution applies from that character on: its glyphs are the
        nominal ones, positioned by the font's mark attachment."""
        buf = hb.buffer_create()
        # Characters keep their own clusters, so a feature range can start at any of them.
        hb.buffer_set_cluster_level(buf, hb.buffer_cluster_level_t.MONOTONE_CHARACTERS)
        hb.buffer_add_codepoints(buf, codepoints, 0, len(codepoints))
        hb.buffer_guess_segment_properties(buf)
        features = []
        if plain_from is not None:
            for tag in self.gsub_tags:
                _, feature = hb.feature_from_string(f"-{tag}[{plain_from}:]".encode())
                features.append(feature)
        hb.shape(self.font, buf, features)
        infos = hb.buffer_get_glyph_infos(buf)
        positions = hb.buffer_get_glyph_positions(buf)
        return [(i.codepoint, i.cluster, p.x_advance, p.x_offset, p.y_offset)
                for i, p in zip(infos, positions)]


def describe(row):
    return f"{row.where}: font {row.font} code {row.code} ({row.name})"


class GlyphMaker:
    def __init__(self, source_path):
        self.source = TTFont(source_path)
        gsub = self.source["GSUB"].table if "GSUB" in self.source else None
        tags = sorted({r.FeatureTag for r in gsub.FeatureList.FeatureRecord}) if gsub else []
        self.shaper = Shaper(source_path, tags)
        self.glyph_set = self.source.getGlyphSet()
        self.order = self.source.getGlyphOrder()
        self.contour_cache = {}
        self.notes = []  # rows whose glyph is only an approximation, for the user to judge

    def contours(self, gid):
        """The outline of a source glyph, components decomposed, as a list of contours, each
        a list of pen operations."""
        if gid not in self.contour_cache:
            recording = DecomposingRecordingPen(self.glyph_set)
            self.glyph_set[self.order[gid]].draw(recording)
            contours, current = [], []
            for operation in recording.value:
                current.append(operation)
                if operation[0] in ("closePath", "endPath"):
                    contours.append(current)
                    current = []
            self.contour_cache[gid] = contours
        return self.contour_cache[gid]

    def outline(self, placed):
        """One TrueType glyph from (glyph id, dx, dy, contour numbers or None for all)."""
        pen = TTGlyphPen(None)
        for gid, dx, dy, chosen in placed:
            target = TransformPen(pen, (1, 0, 0, 1, dx, dy))
            for number, contour in enumerate(self.contours(gid)):
                if chosen is None or number in chosen:
                    for operation, args in contour:
                        getattr(target, operation)(*args)
        glyph = pen.glyph()
        glyph.recalcBounds(None)
        if len(placed) > 1 and glyph.numberOfContours > 0:
            glyph.flags[0] |= flagOverlapSimple  # the pieces may overlap
        return glyph

    def points(self, shaped):
        """Every outline point of a shaped run, at its place in the run."""
        found, x = set(), 0
        for gid, _, advance, x_offset, y_offset in shaped:
            for contour in self.contours(gid):
                for _, args in contour:
                    found.update((px + x + x_offset, py + y_offset) for px, py in args)
            x += advance
        return found

    def locate(self, gid, ligated, reference):
        """Where glyph gid, or one of its other forms, is drawn inside the ligature run
        `ligated` and not in the reference run: (glyph id, dx, dy, contour numbers) of the
        contours found there, or None."""
        inside = self.points(ligated)
        old = self.points(reference)
        new = inside - old
        name = self.order[gid]
        # Alternate forms, and ligatures of the mark with a letter below it, share its name.
        candidates = [gid] + [self.source.getGlyphID(n) for n in self.order
                              if n.startswith(name) and n != name]
        best = None
        for candidate in candidates:
            votes = Counter()
            for contour in self.contours(candidate):
                for _, args in contour:
                    for px, py in args:
                        votes.update((qx - px, qy - py) for qx, qy in new)
            if votes:
                (dx, dy), score = votes.most_common(1)[0]
                if best is None or score > best[0]:
                    best = (score, candidate, dx, dy)
        if best is None:
            return None
        _, candidate, dx, dy = best
        contours = self.contours(candidate)
        chosen = set()
        for number, contour in enumerate(contours):
            pts = [p for _, args in contour for p in args]
            hits = sum((px + dx, py + dy) in inside for px, py in pts)
            known = sum((px + dx, py + dy) in old for px, py in pts)
            if pts and hits >= 0.5 * len(pts) and known < len(pts):
                chosen.add(number)
        largest = max(range(len(contours)), key=lambda n: sum(len(a) for _, a in contours[n]))
        return (candidate, dx, dy, chosen) if largest in chosen else None

    def bounds(self, gid, chosen=None):
        pen = BoundsPen(None)
        for number, contour in enumerate(self.contours(gid)):
            if chosen is None or number in chosen:
                for operation, args in contour:
                    getattr(pen, operation)(*args)
        return pen.bounds

    def align(self, gid, ligated):
        """The mark's combining form (its ".2" form when the font has one; the nominal glyph
        carries a dotted circle) placed with its lower right corner on the ligature's, where
        the font's own ligatures put a mark below the stack."""
        name = self.order[gid] + ".2"
        form = self.source.getGlyphID(name) if name in self.glyph_set else gid
        corners, x = [], 0
        for glyph, _, advance, x_offset, y_offset in ligated:
            box = self.bounds(glyph)
            if box:
                corners.append((box[2] + x + x_offset, box[1] + y_offset))
            x += advance
        right, bottom = max(c[0] for c in corners), min(c[1] for c in corners)
        box = self.bounds(form)
        return form, right - box[2], bottom - box[1], None

    def check_found(self, row, shaped, sequence):
        if any(g[0] == 0 for g in shaped):
            text = " ".join(f"{c:04X}" for c in sequence)
            raise EncodingError(f"{describe(row)}: the source font has no glyph "
                                f"for {text}")

    def advancing(self, row):
        if not row.unicode:  # a space without a given character: the source font's space
            return self.outline([]), self.source["hmtx"][self.source.getBestCmap()[0x20]][0]
        shaped = self.shaper.shape(row.unicode)
        self.check_found(row, shaped, row.unicode)
        placed, pen = [], 0
        for gid, _, advance, x_offset, y_offset in shaped:
            placed.append((gid, pen + x_offset, y_offset, None))
            pen += advance
        return self.outline(placed), pen

    def zero_advance(self, row):
        reference = self.shaper.shape(row.reference)
        self.check_found(row, reference, row.reference)
        count = len(row.reference)
        # First as the font shapes the whole sequence; when the font ligates the added
        # characters into the reference's glyphs, again with the added part unsubstituted.
        # Best is a reference drawn as it is alone; next best one whose glyphs only change
        # their form (a stack's last letter takes another form when a letter follows it).
        found = {}
        for plain_from in (None, count):
            shaped = self.shaper.shape(row.reference + row.unicode, plain_from)
            head, added = shaped[:len(reference)], shaped[len(reference):]
            if not added or any(g[1] < count for g in added):
                continue
            if head == reference:
                found.setdefault("exact", added)
            elif [(g[1], g[2]) for g in head] == [(g[1], g[2]) for g in reference]:
                found.setdefault("reshaped", added)
        if "exact" in found:
            added = found["exact"]
        elif "reshaped" in found:
            added = found["reshaped"]
            self.notes.append(f"{describe(row)}: the reference's glyphs take another form "
                              "before this sequence; the piece is placed as for that form")
        else:
            raise EncodingError(f"{describe(row)}: shaping the reference with the "
                                "sequence merges the two")
        self.check_found(row, added, row.unicode)
        ligated = self.shaper.shape(row.reference + row.unicode)
        pen = sum(g[2] for g in reference)
        placed, x = [], pen
        for gid, cluster, advance, x_offset, y_offset in added:
            placement = (gid, x - pen + x_offset, y_offset, None)
            if ligated[:len(reference)] != reference \
                    and unicodedata.category(chr(row.unicode[cluster - count])) == "Mn":
                # The font draws the sign only inside a ligature with the reference: take it
                # where the ligature has it, or else at the ligature's lower right corner.
                # Mark attachment on the reference's own letters hangs signs below a long
                # leg that the font's stacks cut, so it only bounds how high a vowel sign
                # under a stack of letters goes, to clear the pieces composed above it.
                located = self.locate(gid, ligated, reference)
                cut_out = located is not None
                if not cut_out:
                    located = self.align(gid, ligated)
                form, dx, dy, chosen = located
                deeper = y_offset < 0 and y_offset < dy
                if not (row.kind == "vowel" and len(row.reference) > 1 and deeper):
                    placement = (form, dx - pen, dy, chosen)
                    if not cut_out:
                        self.notes.append(f"{describe(row)}: not found in the source font's "
                                          "ligature; placed at its lower right corner")
            placed.append(placement)
            x += advance
        # A sign that the source font spaces (ku ru kha) keeps its advance.
        spacing = unicodedata.category(chr(row.unicode[0])) != "Mn"
        return self.outline(placed), sum(g[2] for g in added) if spacing else 0

    def glyph(self, row):
        if row.kind in ZERO_ADVANCE:
            return self.zero_advance(row)
        return self.advancing(row)


def glyph_name(code):
    return f"code{code:03d}"


def build_font(maker, source_path, rows):
    """The coded glyphs and advances of one font, and its layout; assembled later with shared
    metrics."""
    source = maker.source
    notdef = maker.outline([(source.getGlyphID(".notdef"), 0, 0, None)])
    glyphs = {".notdef": notdef}
    advances = {".notdef": source["hmtx"][".notdef"][0]}
    classes = {}
    for row in sorted(rows, key=lambda r: r.code):
        name = glyph_name(row.code)
        glyphs[name], advances[name] = maker.glyph(row)
        classes[name] = "mark" if row.kind in ZERO_ADVANCE and advances[name] == 0 else "base"
    layout = font_layout.Layout(source_path, rows, classes)
    for name, (glyph, advance) in layout.glyphs().items():
        glyphs[name], advances[name] = glyph, advance
    return glyphs, advances, layout, set(classes) | {".notdef"}


def assemble(family, glyphs, advances, layout, line, clip, source, plain=False):
    """The font file. line: (ascent, descent) of the lines; clip: (ascent, descent) that no
    glyph passes, for renderers that clip to it; plain: the source font's contextual lookups
    as they are, not rewritten to be applied faster."""
    ascent, descent = line
    order = list(glyphs)
    codes = sorted(int(name[4:]) for name in order if name.startswith("code"))
    fb = FontBuilder(unitsPerEm=source["head"].unitsPerEm, isTTF=True)
    stamp = source["head"].modified
    fb.setupHead(unitsPerEm=source["head"].unitsPerEm, created=stamp, modified=stamp,
                 fontRevision=float(VERSION), flags=source["head"].flags)
    fb.setupMaxp()
    fb.setupGlyphOrder(order)
    # Documents declare \mac: a reader maps each byte to Unicode through Mac Roman, and a
    # Macintosh reader may look the byte up directly.
    by_unicode = {ord(bytes([c]).decode("mac_roman")): glyph_name(c) for c in codes}
    fb.setupCharacterMap(by_unicode)
    mac = cmap_classes[0](0)
    mac.platformID, mac.platEncID, mac.language = 1, 0, 0
    mac.cmap = {c: glyph_name(c) for c in codes}
    cmap = fb.font["cmap"]
    cmap.tables.append(mac)
    cmap.tables.sort(key=lambda t: (t.platformID, t.platEncID, t.language))
    fb.setupGlyf(glyphs)
    glyf = fb.font["glyf"]
    fb.setupHorizontalMetrics({n: (advances[n], getattr(glyf[n], "xMin", 0)) for n in order})
    fb.setupHorizontalHeader(ascent=ascent, descent=-descent, lineGap=0)
    copyright_notice = f"{source['name'].getDebugName(0)} {OWN_COPYRIGHT}"
    fb.setupNameTable({
        "copyright": copyright_notice,
        "familyName": family,
        "styleName": "Regular",
        "uniqueFontIdentifier": f"{VERSION};acip2rtf;{family}-Regular",
        "fullName": f"{family} Regular",
        "version": f"Version {VERSION}",
        "psName": f"{family}-Regular",
        "description": ("Tibetan glyph font of 8-bit ACIP documents, made by acip2rtf's "
                        "font generator (tools/datagen) from an SIL Open Font License font."),
        "licenseDescription": source["name"].getDebugName(13),
        "licenseInfoURL": source["name"].getDebugName(14),
    })
    fb.setupOS2(version=4, fsType=0, achVendID="NONE", usWeightClass=400, usWidthClass=5,
                fsSelection=0x40 | 0x80,  # regular, line spacing from the typo metrics
                sTypoAscender=ascent, sTypoDescender=-descent, sTypoLineGap=0,
                usWinAscent=clip[0], usWinDescent=clip[1],
                usFirstCharIndex=min(by_unicode), usLastCharIndex=max(by_unicode),
                ulCodePageRange1=1 << 29, ulCodePageRange2=0,  # Macintosh Roman
                sxHeight=0, sCapHeight=0, usDefaultChar=0, usBreakChar=32, usMaxContext=0,
                panose=source["OS/2"].panose)
    fb.setupPost(underlinePosition=source["post"].underlinePosition,
                 underlineThickness=source["post"].underlineThickness)
    fb.font["GSUB"], fb.font["GPOS"], fb.font["GDEF"] = layout.tables(order, plain)
    fb.font.recalcTimestamp = False
    return fb.font


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--encoding", type=Path, default=ROOT / "data" / "encoding.tsv")
    parser.add_argument("--source", type=Path, default=DEFAULT_SOURCE,
                        help="the Noto Serif Tibetan font file (Debian fonts-noto-core)")
    parser.add_argument("--out", type=Path, default=ROOT / "data" / "fonts")
    parser.add_argument("--notes", action="store_true",
                        help="list the rows whose glyph the source font does not place itself")
    parser.add_argument("--plain-contexts", action="store_true",
                        help="keep the source font's contextual lookups as they are, not "
                        "rewritten to be applied faster (to check that the rewrite shapes "
                        "alike)")
    args = parser.parse_args(argv)
    try:
        rows = read_encoding(args.encoding)
        if not args.source.is_file():
            raise EncodingError(f"{args.source}: source font not found "
                                "(install fonts-noto-core)")
        maker = GlyphMaker(args.source)
        built = {n: build_font(maker, args.source, [r for r in rows if r.font == n])
                 for n in FAMILIES}
    except EncodingError as e:
        print(f"gen_fonts: {e}", file=sys.stderr)
        return 1
    if args.notes:
        for note in maker.notes:
            print(f"gen_fonts: note: {note}", file=sys.stderr)
    elif maker.notes:
        print(f"gen_fonts: {len(maker.notes)} rows placed by the generator, not the source "
              "font (--notes lists them)", file=sys.stderr)
    # One set of line metrics for the three fonts: the lines keep the height of the coded
    # glyphs, the highest and deepest of any font; the source font's deepest stacks, which the
    # layout draws, reach below them as they do in the source font, and only the clipping
    # extent covers every glyph.
    def extent(coded_only):
        boxes = [(g.yMin, g.yMax) for glyphs, _, _, coded in built.values()
                 for name, g in glyphs.items()
                 if g.numberOfContours and (name in coded or not coded_only)]
        return max(b[1] for b in boxes), -min(b[0] for b in boxes)

    line, clip = extent(True), extent(False)
    args.out.mkdir(parents=True, exist_ok=True)
    for number, family in FAMILIES.items():
        glyphs, advances, layout, _ = built[number]
        font = assemble(family, glyphs, advances, layout, line, clip, maker.source,
                        args.plain_contexts)
        font.save(args.out / f"{family}.ttf")
    return 0


if __name__ == "__main__":
    sys.exit(main())
