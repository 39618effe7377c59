#!/usr/bin/python3
"""Writes encoding/GlyphCodes.h: the glyph codes that the converter writes by its own rules, by
name, and the classes of characters that the readers of glyph documents treat alike, from
data/encoding.tsv. The converter, the Unicode reader, the output pane's line breaking and the
tests use these names and lists, so that a code or a class is defined once: here, from the data.

Usage: /usr/bin/python3 -m tools.datagen.gen_glyph_codes [OUTPUT]
  (default: encoding/GlyphCodes.h of the repository)
"""

import os
import re
import sys

from . import ROOT
from .gen_encoding import HOOKED_LETTERS, U_SET1, U_SET2, U_SET3, U_SET4
from .gen_tables import read_tsv

# The kinds of rows that the converter writes by its own rules (vowel signs, marks, punctuation,
# the space); stacks and subjoined pieces come from the cluster tables only.
RULE_KINDS = ("space", "punct", "vowel", "mark")
# The glyph fonts and the names of their namespaces; the repeats of font 44 need no names.
FONTS = {42: "main", 46: "extension"}

# The classes of characters, as code points. Each is defined once, here:
# - tsheg: the syllable mark, which the Unicode reader holds back until the next character tells
#   how Unicode Tibetan spells it.
# - shad: the shads that stand alone after a syllable, before which Unicode Tibetan writes a space
#   after a final KA or GA and a tsheg after a final NGA (shad, nyis shad, rin chen spungs shad,
#   sbrul shad); the tsheg shads carry a tsheg of their own.
# - break after: where a line of Tibetan may break, as Unicode's line breaking allows it after the
#   tsheg and the shads (line break classes BA and EX of the Tibetan block); never inside a
#   syllable. The space is a break too.
TSHEGS = [0x0F0B]
SHADS = [0x0F08, 0x0F0D, 0x0F0E, 0x0F11]
BREAKS_AFTER = [0x0020, 0x0F0B, 0x0F0D, 0x0F0E, 0x0F0F, 0x0F10, 0x0F11, 0x0F14]

HEADER = """\
#pragma once

// The glyph codes that the converter writes by its own rules, by name, and the classes of
// characters that the readers of glyph documents treat alike.
// Written by tools/datagen/gen_glyph_codes.py from data/encoding.tsv; do not edit by hand.

#include <cstdint>

namespace acip::glyphs {

// The RTF font numbers of the document: the Latin font and the three glyph fonts.
inline constexpr int kLatinFont = 3;
inline constexpr int kMainFont = 42;
inline constexpr int kThirdFont = 44;
inline constexpr int kExtensionFont = 46;
"""


def identifier(name):
    """The C++ name of a row: its words capitalised, other characters dropped ("E for TZA TSA
    DZA" -> kEForTzaTsaDza, "avagraha (&)" -> kAvagraha)."""
    name = re.sub(r"\(.*?\)", "", name)
    words = re.findall(r"[A-Za-z0-9]+", name)
    return "k" + "".join(w[:1].upper() + w[1:].lower() for w in words)


def read_rows(path):
    return [(int(row["font"]), int(row["code"]), row["kind"],
             [int(h, 16) for h in row["unicode"].split()], row["name"]) for row in read_tsv(path)]


def byte_string(codes):
    """A C++ string literal of the bytes, printable ASCII as it is, the rest in octal."""
    out = []
    for c in codes:
        ch = chr(c)
        if 32 <= c < 127 and ch not in '"\\?':
            out.append(ch)
        else:
            out.append("\\%03o" % c)
    return '"' + "".join(out) + '"'


def code_points(cps):
    return "{" + ", ".join("0x%04X" % cp for cp in cps) + "}"


def render(rows):
    lines = [HEADER]
    names = {}
    for font, namespace in FONTS.items():
        lines.append("\n// Font %d.\nnamespace %s {\n" % (font, namespace))
        for f, code, kind, _, name in sorted(rows, key=lambda r: r[1]):
            if f != font or kind not in RULE_KINDS:
                continue
            ident = identifier(name)
            if (font, ident) in names:
                raise SystemExit("gen_glyph_codes: two rows of font %d are named %s" % (font, ident))
            names[(font, ident)] = code
            lines.append("inline constexpr std::uint8_t %s = %d;  // %s\n" % (ident, code, name))
        listed = [ident for (f, ident) in names if f == font]
        lines.append("// All of the above.\ninline constexpr std::uint8_t kAll[] = {\n")
        row = "   "
        for ident in listed:
            if len(row) + len(ident) + 2 > 99:
                lines.append(row + "\n")
                row = "   "
            row += " " + ident + ","
        lines.append(row + "\n};\n")
        lines.append("}  // namespace %s\n" % namespace)

    lines.append("""
// The last glyphs of a cluster that choose the U sign written after it, in the order they are
// tested (zero-terminated byte strings): U set 1 takes the U under one letter, set 2 the U under
// a stack of three, set 3 the U under a stack of two, set 4 the U under a stack of four; a glyph
// in no set takes the U under a stack of two.
""")
    for number, codes in ((1, U_SET1), (2, U_SET2), (3, U_SET3), (4, U_SET4)):
        lines.append("inline constexpr const char* kUSet%d = %s;\n" % (number, byte_string(codes)))
    lines.append("""
// The last glyphs after which the E, I and O signs take their second forms: the letters
// %s, whose top-right hook moves those signs.
""" % ", ".join(a + "A" for a in HOOKED_LETTERS))
    lines.append("inline constexpr const char* kSecondFormGlyphs = %s;\n"
                 % byte_string(sorted(HOOKED_LETTERS.values())))

    lines.append("""
// Classes of characters (code points): the tsheg; the shads that stand alone after a syllable,
// before which Unicode Tibetan writes a space after a final KA or GA and a tsheg after a final
// NGA; and the characters after which a line of Tibetan may break (the space, the tsheg and the
// shads that Unicode's line breaking lets a line end after).
""")
    lines.append("inline constexpr char32_t kTshegs[] = %s;\n" % code_points(TSHEGS))
    lines.append("inline constexpr char32_t kShads[] = %s;\n" % code_points(SHADS))
    lines.append("inline constexpr char32_t kBreaksAfter[] = %s;\n" % code_points(BREAKS_AFTER))
    lines.append("\n}  // namespace acip::glyphs\n")
    return "".join(lines)


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "encoding", "GlyphCodes.h")
    text = render(read_rows(os.path.join(ROOT, "data", "encoding.tsv")))
    with open(out, "w", encoding="utf-8", newline="\n") as f:
        f.write(text)


if __name__ == "__main__":
    main()
