#!/usr/bin/python3
"""Writes the four cluster tables data/Prefix.txt, Sanskrit.txt, Xtras.txt and Suffix.txt.

Usage: gen_tables.py [STACKS_TSV [OUTPUT_DIR]]
  STACKS_TSV  the stack inventory (default: data/stacks.tsv of the repository)
  OUTPUT_DIR  where the tables go (default: data/ of the repository)

Each table line is "CLUSTER<TAB>GLYPHS": the cluster spelled as the syllable reader cuts it from
ACIP text, and the font-42 glyph codes that draw it, composed from data/encoding.tsv. The reader
looks a syllable's first cluster up in Prefix, Sanskrit, Xtras and then Suffix, and a cluster
after a vowel in Suffix, Sanskrit, Xtras and then Prefix; so
  Prefix    every native onset that the rules of syllable structure give: single letters,
            root stacks (superscript, root, subscript, wazur) and a prefix before them,
  Sanskrit  the Sanskrit letters, the other stacks of the inventory, every spelling of each
            stack with and without "+", an a-chen before each of them (ARTHA), any two
            letters joined by "+", and the longer "+" stacks that the pieces draw,
  Xtras     old and special spellings: GA-Y, OM, the avagraha "&", a letter with "A+" or
            "A+A" or after the anusvara "m",
  Suffix    suffixes, second suffixes, the anusvara "m" after a vowel pair, and the marks
            "%", "o" and "x" that ACIP writes after a syllable's last letter (also after the
            da drag, ND RD LD, which the converter reads bare).
Every cluster that a consonant may end with before a vowel also comes with "'" (the long vowel
sign, K'A) where a piece draws it below the stack.
"""

import itertools
import os
import sys

from . import ROOT
from .acip_letters import ACHUNG, LETTERS, NATIVE_LETTERS, read_spelling, stack
from .gen_encoding import splits_run, u_form_depth


# The Sanskrit letters.
SANSKRIT_LETTERS = "GH DH BH DZH dH t th d dH n sh Ksh".split()
# The aspirated letters and KSSA may also be written as their parts joined by "+".
PLUS_FORMS = {"GH": "G+H", "DH": "D+H", "BH": "B+H", "DZH": "DZ+H", "dH": "d+H", "Ksh": "K+sh"}

# Tibetan syllable structure: the letters a superscript stands over, the letters a subscript
# stands under, the superscript and subscript pairs that share a root, and the roots that take
# the wazur (with their superscripts and subscripts; PHY takes it although PH alone does not).
SUPERSCRIPTS = {"R": "K G NG J NY T D N B M TZ DZ", "L": "K G NG C J T D P B H",
                "S": "K G NG NY T D N P B M TZ"}
SUBSCRIPTS = {"Y": "K KH G P PH B M", "R": "K KH G T TH D N P PH B M SH S H DZ",
              "L": "K G B Z R S"}
SUPERSCRIPT_SUBSCRIPTS = {("R", "Y"): "K G M", ("S", "Y"): "K G P B M",
                          ("S", "R"): "K G N P B M"}
WAZUR_ROOTS = "K KH G C NY T D TZ TS ZH Z R L SH S H".split()
WAZUR_STACKS = ["PHY"]
# Prefixes and the roots each may stand before (roots by their letters or stack spellings); a
# root that takes the wazur takes it after the prefix too (BCV, BSGRV).
PREFIX_ROOTS = {
    "G": "C NY T D N TZ ZH Z Y SH S",
    "D": "K G NG P B M KY GY PY BY MY KR GR PR BR",
    "B": "K G C T D TZ ZH Z SH S KY GY KR GR KL GL ZL RL SL SR "
         "RK RG RNG RJ RNY RT RD RN RTZ RDZ RKY RGY "
         "SK SG SNG SNY ST SD SN STZ SKY SGY SKR SGR LT LD",
    "M": "KH G NG CH J NY TH D N TS DZ KHY GY KHR GR",
    "'": "KH G CH J TH D PH B TS DZ KHY GY PHY BY KHR GR DR PHR BR",
}
SUFFIXES = "G NG D N B M ' R L S".split()
SECOND_SUFFIXES = "GS NGS BS MS".split()
# The da drag: the second suffix D after N, R and L (GYURD, THARD). The converter reads a bare
# one at a syllable's end, where the same letters before a vowel spell a stack (PANDI); the
# tables hold it with the marks written after a syllable's last letter.
DA_DRAG = "ND RD LD".split()
# Vowels of the old spelling GA-YA, which the reader joins into one cluster with the letter
# after the hyphen.
GA_Y_VOWELS = "AEIOU"
VOWEL_SIGNS = {"E": [42], "I": [35], "O": [40], "U": [36]}  # over or under GA

# A "+" stack that the inventory lacks is known when it is two letters, or when it has at most
# this many members (code points) and the pieces draw each at its own depth.
PLUS_STACK_MEMBERS = 4
# "+" stacks of Kangyur mantras that neither the inventory nor that rule gives, or that rule
# gives without the long vowel sign.
EXTRA_STACKS = ["T+T+H+R", "P+L+K"]

MAX_TOKEN = 15  # longest token a table file may hold


def read_tsv(path):
    """The rows of a tab-separated file with a header line, as dicts; "#" lines are comments."""
    header = None
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.rstrip("\n")
            if not line or line.startswith("#"):
                continue
            fields = line.split("\t")
            if header is None:
                header = fields
            elif len(fields) != len(header):
                raise SystemExit("%s:%d: expected %d columns" % (path, number, len(header)))
            else:
                yield dict(zip(header, fields))


class Encoding:
    """The font-42 glyphs of data/encoding.tsv, indexed for composing stacks."""

    def __init__(self, path):
        self.whole = {}    # Unicode of a stack -> code of its whole glyph
        self.pieces = {}   # (code point, depth) -> code of the piece drawn at that depth
        self.one_run = set()  # codes of pieces that replace a first code splitting the run
        self.marks = {}    # Unicode of a mark or sign -> code
        self.codes = {}    # font -> set of codes
        for row in read_tsv(path):
            font, code = int(row["font"]), int(row["code"])
            self.codes.setdefault(font, set()).add(code)
            if font != 42:
                continue
            uni = tuple(int(x, 16) for x in row["unicode"].split())
            ref = row["reference"].split()
            if row["kind"] == "stack":
                # A glyph with a second code is written by that one (see gen_encoding).
                if uni not in self.whole or splits_run(self.whole[uni]):
                    self.whole[uni] = code
            elif row["kind"] == "sub":
                # A piece with a second code is written by that one (see gen_encoding).
                key = (uni[0], len(ref))
                if key not in self.pieces:
                    self.pieces[key] = code
                elif splits_run(self.pieces[key]) and not splits_run(code):
                    self.pieces[key] = code
                    self.one_run.add(code)
            elif row["kind"] in ("mark", "punct"):
                self.marks.setdefault(uni, code)
        self.deepest_whole = max(len(uni) for uni in self.whole)

    def piece(self, cp, depth):
        """The piece of cp drawn below a stack of depth members, or the nearest shallower one
        when there is none for that depth; and whether it was made for that depth."""
        for d in range(depth, 0, -1):
            if (cp, d) in self.pieces:
                return self.pieces[(cp, d)], d == depth
        raise SystemExit("gen_tables.py: no glyph for %04X below a stack of %d" % (cp, depth))

    def layout(self, cps):
        """Glyph codes of one stack (the longest whole glyph, then a piece per member below),
        and whether every piece sits at the depth it was made for."""
        for n in range(len(cps), 0, -1):
            if tuple(cps[:n]) in self.whole:
                out = [self.whole[tuple(cps[:n])]]
                break
        else:
            raise SystemExit("gen_tables.py: no glyph for the top of %s" % hexes(cps))
        exact = True
        for depth in range(n, len(cps)):
            code, at_depth = self.piece(cps[depth], depth)
            out.append(code)
            exact = exact and at_depth
        if exact and out[-1] not in self.one_run:
            check_u_form(cps, out[-1])
        return out, exact

    def compose(self, cps):
        return self.layout(cps)[0]

    def draws(self, cps):
        """Whether the pieces draw the stack, each member at its own depth."""
        # Below the longest whole glyph only pieces draw: a quick answer for most stacks.
        if any((cp, d) not in self.pieces for d, cp in enumerate(cps) if d >= self.deepest_whole):
            return False
        return self.layout(cps)[1]

    def mark(self, cp):
        return self.marks[(cp,)]


def hexes(cps):
    return " ".join("%04X" % cp for cp in cps)


def check_u_form(cps, last):
    """A stack drawn by its pieces ends in a code whose U is made for a stack of its depth (a
    U after it, with or without the anusvara, takes the form that code's U set gives). Single
    letters outside U set 1 take the U under two: a gap, never an overlap."""
    depth, u = min(len(cps), 4), u_form_depth(last)
    if u != depth and not (depth == 1 and u == 2):
        raise SystemExit("gen_tables.py: %s ends in code %d, which takes the U under %d"
                         % (hexes(cps), last, u))


def spellings(letters):
    """Every way to write the stack: "+" or nothing between two letters, and the aspirated
    letters whole or as their parts, where the spelling reads back as the same letters."""
    forms = [[name] + ([PLUS_FORMS[name]] if name in PLUS_FORMS else []) for name in letters]
    seen = []
    for choice in itertools.product(*forms):
        for joints in itertools.product(("", "+"), repeat=len(letters) - 1):
            text = choice[0] + "".join(j + c for j, c in zip(joints, choice[1:]))
            if read_spelling(text) == letters or (
                    read_spelling(text) and stack(read_spelling(text)) == stack(letters)):
                if text not in seen:
                    seen.append(text)
    return seen


def root_stacks():
    """The letters of every native root stack: a root alone, with a superscript, a subscript or
    both, each also with the wazur where its root takes one."""
    found = []
    for root in NATIVE_LETTERS:
        bases = [[root]]
        bases += [[s, root] for s, roots in SUPERSCRIPTS.items() if root in roots.split()]
        bases += [[root, y] for y, roots in SUBSCRIPTS.items() if root in roots.split()]
        bases += [[s, root, y] for (s, y), roots in SUPERSCRIPT_SUBSCRIPTS.items()
                  if root in roots.split()]
        for base in bases:
            found.append(base)
            if root in WAZUR_ROOTS or "".join(base) in WAZUR_STACKS:
                found.append(base + ["V"])
    return found


def native_onsets():
    """Every well-formed native onset, as (prefix or None, letters of the root stack, ACIP
    spelling): each root stack alone, and after each prefix that may stand before it. A prefix
    run together with its root that reads as a root stack instead is written with a hyphen
    (G-Y)."""
    stacks = root_stacks()
    spelled = {"".join(s): s for s in stacks}
    onsets = [(None, s, "".join(s)) for s in stacks]
    for prefix, roots in PREFIX_ROOTS.items():
        for root in roots.split():
            base = spelled[root]
            for letters in [base] + ([base + ["V"]] if root + "V" in spelled else []):
                spelling = prefix + "".join(letters)
                if spelling in spelled or read_spelling(spelling) != [prefix] + letters:
                    spelling = prefix + "-" + "".join(letters)
                onsets.append((prefix, letters, spelling))
    return onsets


def plus_stacks(encoding):
    """Every "+" stack known beyond the inventory, as (letters, spellings, long vowel): each
    letter over each subjoined letter, and every longer stack of up to PLUS_STACK_MEMBERS
    members that the pieces draw, each member at its own depth (the aspirated letters written
    whole and as their parts: D+DH+Y and D+D+H+Y). The spellings join the letters with "+"
    (over a-chen also with the a-chen's own A, as the reader joins AA+YA into AA+Y); the long
    vowel sign comes with a stack of two letters, and with a longer one where a piece draws it
    below the stack."""
    tops = [n for n in LETTERS if LETTERS[n][0] is not None]
    subs = [n for n in LETTERS if LETTERS[n][1] is not None]
    found = []

    def grow(letters):
        top = letters[0]
        for sub in subs:
            longer = letters + [sub]
            cps = stack(longer)
            drawn = len(cps) <= PLUS_STACK_MEMBERS and encoding.draws(cps)
            if len(longer) == 2 or drawn:
                spelled = "+".join(longer)
                forms = [spelled] + (["A" + spelled] if top == "A" else [])
                long_vowel = len(longer) == 2 or encoding.draws(cps + [ACHUNG])
                found.append((longer, forms, long_vowel))
            if drawn and len(cps) < PLUS_STACK_MEMBERS:
                grow(longer)

    for top in tops:
        grow([top])
    return found


class Tables:
    def __init__(self, encoding):
        self.enc = encoding
        self.tables = {"Prefix": {}, "Sanskrit": {}, "Xtras": {}, "Suffix": {}}

    def add(self, table, cluster, glyphs):
        if len(cluster) > MAX_TOKEN or len(glyphs) > MAX_TOKEN:
            return
        for code in glyphs:
            if code not in self.enc.codes[42] or code < 33 or code == 127:
                raise SystemExit("gen_tables.py: code %d for %s is not in font 42" % (code, cluster))
        self.tables[table].setdefault(cluster, glyphs)

    def has(self, cluster):
        return any(cluster in t for t in self.tables.values())

    def first_cluster(self, cluster):
        """The glyphs the reader writes for a first cluster from Prefix, Sanskrit or Xtras, or
        None."""
        for table in ("Prefix", "Sanskrit", "Xtras"):
            if cluster in self.tables[table]:
                return self.tables[table][cluster]
        return None

    def add_stacks(self, table, cluster, stacks, long_vowel=True):
        """A cluster drawn as a row of stacks, and its form with "'" when it can end before a
        vowel."""
        self.add(table, cluster, [c for s in stacks for c in self.enc.compose(s)])
        if long_vowel:
            last = stacks[-1] + [ACHUNG]
            self.add(table, cluster + "'",
                     [c for s in stacks[:-1] + [last] for c in self.enc.compose(s)])


def build(stacks_path, encoding):
    t = Tables(encoding)
    native, other = [], []
    for row in read_tsv(stacks_path):
        if row["acip_plus"] == "-":
            continue  # holds a letter that ACIP can't write
        cps = [int(x, 16) for x in row["unicode"].split()]
        (native if row["class"] == "native" else other).append((row, cps))

    # Prefix: every native onset, run together (a root stack, or a prefix and a root stack);
    # the stack list's native stacks are among them.
    onsets = native_onsets()
    roots = {spelling for prefix, _, spelling in onsets if prefix is None}
    for row, _ in native:
        if row["acip_plain"] not in roots:
            raise SystemExit("gen_tables.py: the syllable rules lack the native stack %s"
                             % row["acip_plain"])
    for prefix, letters, spelling in onsets:
        if "-" not in spelling:  # G-Y is read as two clusters
            t.add_stacks("Prefix", spelling,
                         ([stack([prefix])] if prefix else []) + [stack(letters)])

    # Sanskrit: the Sanskrit letters, then every other stack and every "+" spelling of a
    # stack. A spelling that Prefix already reads otherwise (DMA: prefix D and MA) stays with
    # Prefix, which wins for a first cluster, and keeps that reading after a vowel too
    # (PADMA), as "+" exists to tell the two apart.
    for name in SANSKRIT_LETTERS:
        t.add_stacks("Sanskrit", name, [stack([name])])
    for row, cps in native + other:
        letters = read_spelling(row["acip_plus"])
        if letters is None or stack(letters) != cps:
            raise SystemExit("gen_tables.py: %s does not spell %s" % (row["acip_plus"], hexes(cps)))
        for spelling in spellings(letters):
            if not t.has(spelling):
                t.add_stacks("Sanskrit", spelling, [cps])
    # An a-chen before a stack of the list, run together (ARTHA, AN+TA): the a-chen, then the
    # stack as the tables read its spelling as a first cluster, so that where a native reading
    # takes the spelling (DM: prefix D and MA) it keeps it after the a-chen (ADMA). A cluster
    # that a table reads otherwise keeps that reading (AR: the stack A+R); after A, "'" is the
    # long vowel sign and another A a vowel, so stacks spelled with them first are left out.
    a_chen = t.tables["Prefix"]["A"]
    for row, _ in native + other:
        for spelling in spellings(read_spelling(row["acip_plus"])):
            if spelling[0] in "A'":
                continue
            for ending in ("", "'"):
                cluster = "A" + spelling + ending
                reading = t.first_cluster(spelling + ending)
                if reading and not t.has(cluster):
                    t.add("Sanskrit", cluster, a_chen + reading)
    # "+" stacks that the inventory lacks.
    for letters, forms, long_vowel in plus_stacks(encoding):
        for spelling in forms:
            if not t.has(spelling):
                t.add_stacks("Sanskrit", spelling, [stack(letters)], long_vowel)
    for spelling in EXTRA_STACKS:
        if not t.has(spelling + "'"):
            t.add_stacks("Sanskrit", spelling, [stack(read_spelling(spelling))])

    # Xtras: the old spelling GA-YA (the reader joins G, its vowel, "-" and Y), OM, and the
    # avagraha written before a letter (KO&HAm).
    g, y = stack(["G"]), stack(["Y"])
    for vowel in GA_Y_VOWELS:
        sign = VOWEL_SIGNS.get(vowel, [])
        t.add("Xtras", "G" + vowel + "-Y", encoding.compose(g) + sign + encoding.compose(y))
    t.add("Xtras", "OM", encoding.compose(stack(["A"])) + [40, 177])
    # A "+" after a letter's own A with a vowel letter after it: the reader joins "A+" to the
    # cluster, which joins nothing, or "A+A" when an a-chen carries the vowel letters (A'A+AOm,
    # R'A+AE); that a-chen adds its vowel signs to the stack before it.
    for name in NATIVE_LETTERS + SANSKRIT_LETTERS:
        for cluster in (name, name + "'"):
            for table in ("Prefix", "Sanskrit"):
                if cluster in t.tables[table]:
                    t.add("Xtras", cluster + "A+", t.tables[table][cluster])
                    t.add("Xtras", cluster + "A+A", t.tables[table][cluster])
    # The anusvara after a vowel pair with letters after it (AOmM'A): the reader cuts "m" and
    # the letters up to the next vowel as one cluster.
    anusvara = encoding.mark(0x0F7E)
    for name in NATIVE_LETTERS + SANSKRIT_LETTERS:
        for cluster in (name, name + "'"):
            for table in ("Prefix", "Sanskrit"):
                if cluster in t.tables[table]:
                    t.add("Xtras", "m" + cluster, [anusvara] + t.tables[table][cluster])
    avagraha = encoding.mark(0x0F85)
    t.add("Xtras", "&", [avagraha])
    for name in NATIVE_LETTERS + SANSKRIT_LETTERS:
        t.add_stacks("Xtras", "&" + name, [stack([name])])
        t.tables["Xtras"]["&" + name] = [avagraha] + t.tables["Xtras"]["&" + name]
        t.tables["Xtras"]["&" + name + "'"] = [avagraha] + t.tables["Xtras"]["&" + name + "'"]

    # Suffix: suffixes and second suffixes, each also with a mark after it: the nyi zla "%"
    # is drawn under the stack before the suffix (MTHAR%), "o" and "x" after the suffix
    # (PHYINo); and the anusvara "m" that follows a vowel pair (KEEm).
    endings = {s: [c for name in read_spelling(s) for c in encoding.compose(stack([name]))]
               for s in SUFFIXES + SECOND_SUFFIXES + DA_DRAG}
    t.add("Suffix", "m", [encoding.mark(0x0F7E)])
    for mark in ("%", "o", "x"):
        t.add("Suffix", mark, [encoding.mark({"%": 0x0F35, "o": 0x0F37, "x": 0x0FBE}[mark])])
    for ending, glyphs in endings.items():
        if ending not in DA_DRAG:
            t.add("Suffix", ending, glyphs)
        t.add("Suffix", ending + "%", [encoding.mark(0x0F35)] + glyphs)
        t.add("Suffix", ending + "o", glyphs + [encoding.mark(0x0F37)])
        t.add("Suffix", ending + "x", glyphs + [encoding.mark(0x0FBE)])
    return t.tables


def write(tables, out_dir):
    for name, entries in tables.items():
        path = os.path.join(out_dir, name + ".txt")
        with open(path, "wb") as f:
            for cluster in sorted(entries, key=lambda k: k.encode("latin-1")):
                f.write(cluster.encode("latin-1") + b"\t" + bytes(entries[cluster]) + b"\n")


def main():
    stacks_path = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "data", "stacks.tsv")
    out_dir = sys.argv[2] if len(sys.argv) > 2 else os.path.join(ROOT, "data")
    encoding = Encoding(os.path.join(ROOT, "data", "encoding.tsv"))
    write(build(stacks_path, encoding), out_dir)


if __name__ == "__main__":
    main()
