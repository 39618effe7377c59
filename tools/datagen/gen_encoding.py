#!/usr/bin/python3
"""Writes data/encoding.tsv, the 8-bit encoding of the three glyph fonts.

Usage: gen_encoding.py [OUTPUT]   (default: data/encoding.tsv beside this script's folder)

Font 42 ("Zhonkar") holds the consonant letters, the common native stacks as whole glyphs, and
zero-advance pieces from which every other stack is composed: subjoined letters drawn under a
stack of one, two or three members, the a-chung (long vowel sign) at each depth, the vowel signs
and marks that the converter writes by its own rules, and the marks ACIP writes as letters.

Where a code goes decides how the converter draws a U after it: the U form follows the U set
that holds the stack's last glyph code.
  U set 1 -> 36: U under a single letter       (single letters)
  U set 2 -> 37: U under a stack of three      (pieces drawn at depth 2)
  U set 4 -> 38: U under a stack of four       (pieces drawn at depth 3)
  other   -> 94: U under a stack of two        (stacks of two, pieces drawn at depth 1)
Single letters that did not fit into U set 1 get the deeper U: a gap, never an overlap. A U
with the anusvara ("Um") takes the same form as a U alone. (The U set 3 codes were given out
first while the converter dropped the U of "Um" after a code in no U set; the order stays, so
that no code moves.)
The codes 103, 104, 106 (which take the second E, I and O forms) hold TZA, TSA and DZA, whose
top-right hook moves those signs.

Font 44 ("Zhonmig") repeats every font-42 glyph that a cluster table can use, so that a cluster
drawn from the Suffix table looks the same in either font. Font 46 ("ZhonkarPlus") holds the
glyphs of ";", backslash and "/".

New glyphs are appended at the end of their pool so that existing codes never move.
"""

import os
import sys
import unicodedata

from . import ROOT
from .acip_letters import ACHUNG, LETTERS, NATIVE_LETTERS, stack, tokenize

# The letters that get a glyph of their own, in the order their codes are given.
ENCODED_LETTERS = NATIVE_LETTERS + "t th d n sh".split()
WAZUR = LETTERS["V"][1][0]  # subjoined wa, ACIP "V"

# Single letters that get U set 1 codes (the U under one letter), most frequent before a U
# first; TZ, TS and DZ take 103, 104 and 106.
SET1_LETTERS = ["D", "S", "B", "T", "Y", "CH", "R", "K", "Z", "TH", "L", "ZH", "C", "N", "G",
                "'", "PH"]

# Native stacks of two drawn as whole glyphs.
NATIVE_STACKS = (
    "RK RG RNG RJ RNY RT RD RN RB RM RTZ RDZ "
    "LK LG LNG LC LJ LT LD LP LB LH "
    "SK SG SNG SNY ST SD SN SP SB SM STZ "
    "KY KHY GY PY PHY BY MY "
    "KR KHR GR TR THR DR NR PR PHR BR MR SHR SR HR DZR "
    "KL GL BL ZL RL SL "
    "KV KHV GV CV NYV TV DV TZV TSV ZHV ZV RV LV SHV SV HV"
).split()

# The stack of one or two letters that a subjoined letter is mostly drawn under.
SUB_REFERENCE = {"K": "S", "G": "S", "NG": "S", "NY": "S", "T": "S", "D": "S", "N": "S",
                 "P": "S", "B": "S", "M": "S", "TZ": "S", "C": "L", "J": "L", "H": "D",
                 "d": "n", "t": "sh", "th": "sh", "n": "sh"}

# Pieces drawn under a stack of two (depth 2) and of three (depth 3), with the stack they are
# positioned under. Each list fills its U set.
DEPTH2 = [("Y", "0F66 0F90"), ("R", "0F66 0F90"), ("V", "0F42 0FB2"), ("'", "0F40 0FB1"),
          ("H", "0F62 0F92"), ("M", "0F40 0FB5"), ("N", "0F42 0FB7"), ("L", "0F40 0F90"),
          ("D", "0F53 0FA1"), ("T", "0F44 0F90")]
DEPTH3 = [("Y", "0F40 0F9F 0FB2"), ("R", "0F44 0F92 0FB7"), ("V", "0F51 0FA1 0FB7"),
          ("'", "0F66 0F90 0FB1"), ("H", "0F62 0FA1 0FA1"), ("N", "0F51 0FA1 0FB7"),
          ("M", "0F62 0FA1 0FB7")]

U_SET1 = [ord(c) for c in "rtyuasdfghj;zxcvn,./"]
# The letters whose top-right hook moves the E, I and O signs to their second forms, on the U set
# 1 codes that the converter tests for them.
HOOKED_LETTERS = {"TZ": 103, "TS": 104, "DZ": 106}
U_SET2 = [133, 229, 232, 112, 156, 129, 235, 236, 237, 239]
U_SET3 = [ord(c) for c in "qweio[]lkbm"] + [
    155, 157, 158, 159, 219, 221, 233, 175, 211, 213, 60, 207, 171, 168, 160, 172, 73, 191, 210,
    212, 140, 167, 182, 196, 169, 195, 126, 181, 63, 87, 183, 82, 88, 227, 92, 39, 67, 125, 199,
    75, 240, 90, 243]
U_SET4 = [130, 131, 132, 197, 141, 251, 189]

KA = "0F40"
TSA = "0F5A"

# Codes the converter writes by its own rules in font 42: (code, kind, unicode, reference, name).
FIXED_42 = [
    (42, "vowel", "0F7A", KA, "E"),
    (161, "vowel", "0F7A", TSA, "E for TZA TSA DZA"),
    (35, "vowel", "0F72", KA, "I"),
    (220, "vowel", "0F72", TSA, "I for TZA TSA DZA"),
    (40, "vowel", "0F7C", KA, "O"),
    (225, "vowel", "0F7C", TSA, "O for TZA TSA DZA"),
    (36, "vowel", "0F74", KA, "U under one letter"),
    (94, "vowel", "0F74", "0F40 0FB1", "U under a stack of two"),
    (37, "vowel", "0F74", "0F66 0F90 0FB1", "U under a stack of three"),
    (38, "vowel", "0F74", "0F40 0F9F 0FB2 0FB1", "U under a stack of four"),
    (203, "vowel", "0F80", KA, "reversed I"),
    (204, "vowel", "0F7B", KA, "EE"),
    (205, "vowel", "0F7D", KA, "OO"),
    (76, "vowel", "0F80", KA, "reversed I after a vowel"),
    (61, "mark", "0F7E", KA, "anusvara"),
    (135, "vowel", "0F7A 0F7E", KA, "E with anusvara"),
    (134, "vowel", "0F72 0F7E", KA, "I with anusvara"),
    (177, "mark", "0F7E", "0F40 0F7C", "anusvara over O"),
    (80, "vowel", "0F74 0F7E", "0F67 0F71", "U with anusvara under HA with a-chung"),
    (45, "punct", "0F0B", "", "tsheg"),
    (33, "punct", "0F0D", "", "shad"),
    (41, "punct", "0F04 0F05", "", "head mark"),
    (226, "punct", "0F05", "", "head mark continuation"),
    (173, "punct", "0F7F", "", "visarga"),
    (55, "punct", "0F38", "", "che mgo"),
    (95, "punct", "0F08", "", "sbrul shad"),
]

FIXED_46 = [
    (33, "punct", "0F11", "", "rin chen spungs shad"),
    (158, "mark", "0F84", KA, "halanta"),
    (91, "punct", "0F3C", "", "ang khang open"),
    (93, "punct", "0F3D", "", "ang khang close"),
]

# Marks that ACIP writes as letters, drawn in font 42: (acip, kind, unicode, reference, name).
LETTER_MARKS = [
    ("%", "mark", "0F35", "0F50", "nyi zla under the stack (%)"),
    ("o", "mark", "0F37", "0F53", "small circle under the syllable (o)"),
    ("x", "mark", "0FBE", "0F53", "ku ru kha under the syllable (x)"),
    ("&", "punct", "0F85", "", "avagraha (&)"),
]

# Codes avoided: 202 decodes as a no-break space in Mac Roman, which word processors treat as
# a space whatever the font.
AVOIDED = {202}


def splits_run(code):
    """Whether a renderer takes the code's Mac Roman reading for text of another script than
    the codes around it (a Greek letter: pi, omega; the private-use Apple logo), and so shapes
    a stack through it and the signs after it as runs of their own."""
    char = bytes([code]).decode("mac_roman")
    return unicodedata.name(char, "").startswith("GREEK") or unicodedata.category(char) == "Co"


def latin_letter(code):
    """Whether the code's Mac Roman reading is a Latin letter, which neither starts a run of
    another script nor lets a line break after it (and no ligature such as fi, which some
    programs take apart)."""
    char = bytes([code]).decode("mac_roman")
    return (unicodedata.category(char).startswith("L") and not splits_run(code)
            and not unicodedata.decomposition(char).startswith("<"))


def hexes(*cps):
    return " ".join("%04X" % cp for cp in cps)


def letter(acip):
    """Code points of a single-code-point letter and of its subjoined form (None: has none)."""
    top, sub = LETTERS[acip]
    return top[0], sub[0] if sub else None


def subjoined(acip):
    return ACHUNG if acip == "'" else WAZUR if acip == "V" else letter(acip)[1]


def stack_unicode(acip):
    """Unicode of a native stack spelled run together, e.g. "RKY" -> 0F62 0F90 0FB1."""
    letters = tokenize(acip)
    if not letters or stack(letters) is None:
        raise ValueError(acip)
    return stack(letters)


def build():
    rows = []  # (font, code, kind, unicode, reference, name)
    fixed = {code for code, *_ in FIXED_42}
    taken = set(fixed) | AVOIDED | {32}

    def pool(codes):
        free = [c for c in codes if c not in taken]
        return free

    set1 = pool(U_SET1)
    set2 = pool(U_SET2)
    set4 = pool(U_SET4)
    in_sets = set(U_SET1) | set(U_SET2) | set(U_SET4)
    # U set 3 first, then the codes in no U set: both draw the U under two.
    default = [c for c in U_SET3 if c not in taken and c not in in_sets] + [
        c for c in range(33, 256)
        if c != 127 and c not in taken and c not in in_sets and c not in U_SET3]

    def place(codes, kind, unicode, reference, name):
        code = codes.pop(0)
        taken.add(code)
        rows.append((42, code, kind, unicode, reference, name))

    rows.append((42, 32, "space", "0020", "", "space"))
    for code, kind, uni, ref, name in FIXED_42:
        rows.append((42, code, kind, uni, ref, name))

    # Single letters.
    hooked = HOOKED_LETTERS
    for acip, code in hooked.items():
        set1.remove(code)
        taken.add(code)
        rows.append((42, code, "stack", hexes(letter(acip)[0]), "", acip + "A"))
    for acip in SET1_LETTERS:
        place(set1, "stack", hexes(letter(acip)[0]), "", acip + "A")
    for acip in ENCODED_LETTERS:
        if acip not in hooked and acip not in SET1_LETTERS:
            place(default, "stack", hexes(letter(acip)[0]), "", acip + "A")

    # Native stacks of two as whole glyphs, and subjoined letters and the a-chung under one
    # letter, those that most often end a stack before "Um" first.
    def stack_of_two(acip):
        place(default, "stack", hexes(*stack_unicode(acip)), "", acip + "A")

    def piece_under_one(acip):
        if acip == "V":
            place(default, "sub", hexes(WAZUR), KA, "subjoined V (wazur)")
        elif acip == "'":
            place(default, "sub", hexes(ACHUNG), KA, "a-chung (long vowel)")
        else:
            ref = SUB_REFERENCE.get(acip, "K")
            place(default, "sub", hexes(letter(acip)[1]), hexes(letter(ref)[0]),
                  "subjoined " + acip)

    first_stacks = [a for a in NATIVE_STACKS if a[-1] in "RY"]  # ra-btags and ya-btags
    first_pieces = ["H", "Y", "R", "L", "V", "M", "N"]
    for acip in first_stacks:
        stack_of_two(acip)
    for acip in first_pieces:
        piece_under_one(acip)
    for acip in NATIVE_STACKS:
        if acip not in first_stacks:
            stack_of_two(acip)
    for acip in ENCODED_LETTERS:
        if letter(acip)[1] is not None and acip not in first_pieces:
            piece_under_one(acip)
    piece_under_one("'")

    # Pieces under stacks of two and three.
    for depth, pieces, codes in ((2, DEPTH2, set2), (3, DEPTH3, set4)):
        for acip, ref in pieces:
            what = "a-chung (long vowel)" if acip == "'" else "subjoined " + acip
            place(codes, "sub", hexes(subjoined(acip)), ref,
                  "%s under a stack of %d" % (what, depth))

    for acip, kind, uni, ref, name in LETTER_MARKS:
        place(default, kind, uni, ref, name)

    # Glyphs that got a code which splits the run (subjoined SH on pi, M under three on omega,
    # the stack RDA on the Apple logo) get a second code on a Latin letter, which the tables
    # write, so that the stack and its signs are shaped as one run; the first code stays for
    # documents made before.
    latin = [c for c in default if latin_letter(c)]
    for wanted in ("sub", "stack"):  # in the order they were given second codes
        for font, code, kind, uni, ref, name in list(rows):
            if kind == wanted and splits_run(code):
                place(latin, kind, uni, ref, name + ", in one run")

    # Font 44 repeats every glyph a cluster table can use.
    table_kinds = {"space", "stack", "sub", "mark"}
    marks_as_letters = {uni for _, _, uni, _, _ in LETTER_MARKS}
    for font, code, kind, uni, ref, name in list(rows):
        if code in fixed and kind != "mark":
            continue
        if kind in table_kinds or uni in marks_as_letters:
            rows.append((44, code, kind, uni, ref, name))

    rows.append((46, 32, "space", "0020", "", "space"))
    for code, kind, uni, ref, name in FIXED_46:
        rows.append((46, code, kind, uni, ref, name))
    return rows


HEADER = """\
# The 8-bit encoding of the glyph fonts 42 (Zhonkar), 44 (Zhonmig) and 46 (ZhonkarPlus).
# Written by tools/datagen/gen_encoding.py; data/README.md describes the columns. Do not edit by hand.
font\tcode\tkind\tunicode\treference\tname
"""


def u_form_depth(code):
    """How deep a stack the U that the converter draws after code is made for."""
    return 1 if code in U_SET1 else 3 if code in U_SET2 else 4 if code in U_SET4 else 2


def one_run_codes(rows):
    """The second code of each piece whose first code splits the run: {second: first}."""
    first = {(kind, uni, ref): code for font, code, kind, uni, ref, name in rows
             if font == 42 and kind in ("sub", "stack") and splits_run(code)}
    return {code: first[(kind, uni, ref)] for font, code, kind, uni, ref, name in rows
            if font == 42 and (kind, uni, ref) in first and code != first[(kind, uni, ref)]}


def check_u_forms(rows):
    """A stack's last glyph never takes a U made for a shallower stack (it would overlap), but
    for the second code of a piece whose first code splits the run: the U sets have no other
    code for it, and shaping draws the U where it belongs."""
    second = one_run_codes(rows)
    for font, code, kind, uni, ref, name in rows:
        if font != 42 or kind not in ("stack", "sub") or code in second:
            continue
        depth = len(uni.split()) if kind == "stack" else len(ref.split()) + 1
        if u_form_depth(code) < min(depth, 4):
            raise SystemExit("gen_encoding.py: %s at %d takes the U of a stack of %d"
                             % (name, code, u_form_depth(code)))


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "data", "encoding.tsv")
    rows = sorted(build(), key=lambda r: (r[0], r[1]))
    check_u_forms(rows)
    seen = set()
    for font, code, *_ in rows:
        if (font, code) in seen or not (32 <= code <= 255) or code == 127:
            raise SystemExit("gen_encoding.py: bad or doubled code %d in font %d" % (code, font))
        seen.add((font, code))
    with open(out, "w", encoding="utf-8", newline="\n") as f:
        f.write(HEADER)
        for row in rows:
            f.write("\t".join(str(x) for x in row) + "\n")


if __name__ == "__main__":
    main()
