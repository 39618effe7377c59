#!/usr/bin/python3
"""Spellings that the shipped tables must know, converted by acip2rtf and read back as Unicode.

Usage: table_check.py KIND ACIP2RTF DATA_DIR
  plus        every "+" stack that the table generator gives beyond the stack list, with a
              vowel sign, and with the long vowel sign where it has one; and every
              stack-ending glyph those stacks write with each vowel sign.
  onsets      every native onset that the rules of syllable structure give, with every vowel
              sign and with the long vowel sign.
  runtogether every spelling of every stack of data/stacks.tsv, with and without its plus
              signs, as a syllable's first cluster, after a vowel, and after an a-chen (ARTHA):
              the stack, or where the spelling is a native onset or suffixes (DMA, GS), that
              native reading.
  unplussed   every "+" stack that the table generator gives beyond the stack list, spelled
              without its plus signs, as a syllable's first cluster and after a vowel, with a
              vowel sign and with the long vowel sign: the stack of its letters as they read
              (TSH = TS+H, NGY = NG+Y), or the native reading or stack of the list that the
              spelling has (DM, KY), or after an a-chen that of the a-chen before a stack
              (AKK). A stack over the a-chen that has none of these stays unknown (AKKM), and
              so does a spelling whose letters read as a stack that no piece draws (KKTH:
              K+K+TH, where K+K+T+H needs its "+").
  dadrag      a syllable that ends in the da drag (ND, RD, LD) after each vowel form but
              those with the anusvara, also with each mark after it: the suffix and D, where
              before a vowel the same letters are a stack (PANDI, as runtogether walks it).

Each spelling is converted as a line of its own; the Unicode of the line must be the stack's
letters followed by the vowel signs, and no cluster may be unknown but those the kind expects
to stay unknown. Fails naming the first spellings that differ.
"""

import os
import subprocess
import sys
import tempfile
import unicodedata

from tools.datagen import ROOT, gen_tables
from tools.datagen.acip_letters import ACHUNG, read_spelling, stack

TSHEG = "\u0F0B"

# Vowel letters after a cluster and the Unicode signs they stand for.
VOWELS = [("A", []), ("I", [0x0F72]), ("U", [0x0F74]), ("E", [0x0F7A]), ("O", [0x0F7C]),
          ("EE", [0x0F7B]), ("OO", [0x0F7D]), ("i", [0x0F80]), ("Am", [0x0F7E]),
          ("Um", [0x0F74, 0x0F7E]), ("Im", [0x0F72, 0x0F7E]), ("Em", [0x0F7A, 0x0F7E]),
          ("Om", [0x0F7C, 0x0F7E]), ("EEm", [0x0F7B, 0x0F7E]), ("im", [0x0F80, 0x0F7E])]
# After the long vowel sign "'" (K'A, K'I, K'U, K'i).
LONG_VOWELS = [("A", []), ("I", [0x0F72]), ("U", [0x0F74]), ("i", [0x0F80]),
               ("Um", [0x0F74, 0x0F7E]), ("im", [0x0F80, 0x0F7E])]
ANUSVARA = 0x0F7E
# Marks written after a syllable's last letter: the nyi zla "%" under the stack before the
# suffixes (among the stack's marks, before the anusvara), "o" and "x" after the last suffix.
END_MARKS = [("", None), ("%", 0x0F35), ("o", 0x0F37), ("x", 0x0FBE)]


def text(cps):
    return "".join(chr(cp) for cp in cps)


def convert(acip2rtf, data_dir, lines):
    """The Unicode of each ACIP line converted alone (its line-end tsheg dropped), and the
    warnings about unknown clusters."""
    with tempfile.TemporaryDirectory() as work:
        with open(os.path.join(work, "in.acp"), "wb") as f:
            f.write(b"".join(line.encode("latin-1") + b"\r\n" for line in lines))
        proc = subprocess.run([acip2rtf, "--tables", data_dir, "--unicode", "--warnings",
                               "in.acp"], cwd=work, capture_output=True)
        if proc.returncode != 0:
            sys.exit("acip2rtf failed (%d): %s" % (proc.returncode,
                                                   proc.stderr.decode("latin-1")))
        with open(os.path.join(work, "in.acp.txt"), encoding="utf-8") as f:
            out = f.read().split("\n")
    out = [line[:-1] if line.endswith(TSHEG) else line for line in out[:len(lines)]]
    return out, proc.stderr.decode("latin-1").splitlines()


class Unknown(str):
    """The expected text of a line whose cluster no table knows: written as Latin text in
    parentheses, and reported."""


def check(acip2rtf, data_dir, cases):
    """cases: (ACIP, expected Unicode, an Unknown where the line's cluster stays unknown).
    Exits with the first faults."""
    lines = [acip for acip, _ in cases]
    out, warnings = convert(acip2rtf, data_dir, lines)
    unknown_lines = {number for number, (_, expected) in enumerate(cases, 1)
                     if isinstance(expected, Unknown)}
    faults = ["unknown cluster: " + w for w in warnings
              if int(w.split(":")[1]) not in unknown_lines]
    reported = {int(w.split(":")[1]) for w in warnings}
    faults += ["%s: no unknown cluster reported" % cases[number - 1][0]
               for number in sorted(unknown_lines - reported)]
    for (acip, expected), got in zip(cases, out + [""] * (len(cases) - len(out))):
        if unicodedata.normalize("NFD", got) != unicodedata.normalize("NFD", expected):
            faults.append("%s: %r, expected %r" % (acip, got, expected))
    if faults:
        sys.exit("%d faults in %d spellings:\n  %s" % (len(faults), len(cases),
                                                       "\n  ".join(faults[:20])))
    print("%d spellings give their Unicode" % len(cases))


def with_vowels(acip, cps, long_vowel, index):
    """The cluster with a vowel (taking turns through VOWELS by index), and with the long
    vowel sign and a vowel (through LONG_VOWELS) where it has one."""
    letters, signs = VOWELS[index % len(VOWELS)]
    cases = [(acip + letters, text(cps + signs))]
    if long_vowel:
        letters, signs = LONG_VOWELS[index % len(LONG_VOWELS)]
        cases.append((acip + "'" + letters, text(cps + [ACHUNG] + signs)))
    return cases


def plus_cases(data_dir):
    encoding = gen_tables.Encoding(os.path.join(data_dir, "encoding.tsv"))
    cases = []
    last_glyphs = {}  # code that ends a stack -> one stack that ends in it
    for index, (letters, forms, long_vowel) in enumerate(gen_tables.plus_stacks(encoding)):
        cps = stack(letters)
        for acip in forms:
            cases += with_vowels(acip, cps, long_vowel, index)
        last_glyphs.setdefault(encoding.compose(cps)[-1], (forms[0], cps))
    for acip, cps in last_glyphs.values():
        cases += [(acip + letters, text(cps + signs)) for letters, signs in VOWELS]
    return cases


def onset_text(prefix, letters):
    return ([] if prefix is None else stack([prefix])) + stack(letters)


def onset_cases(data_dir):
    cases = []
    for prefix, letters, spelling in gen_tables.native_onsets():
        cps = onset_text(prefix, letters)
        cases += [(spelling + v, text(cps + signs)) for v, signs in VOWELS]
        cases += [(spelling + "'" + v, text(cps + [ACHUNG] + signs)) for v, signs in LONG_VOWELS]
    return cases


def runtogether_cases(data_dir):
    onsets = {spelling: onset_text(prefix, letters)
              for prefix, letters, spelling in gen_tables.native_onsets()}
    suffixes = gen_tables.SUFFIXES + gen_tables.SECOND_SUFFIXES
    rows = [row for row in gen_tables.read_tsv(os.path.join(data_dir, "stacks.tsv"))
            if row["acip_plus"] != "-"]
    listed = {}  # spelling -> the stack of the list it spells
    for row in rows:
        letters = read_spelling(row["acip_plus"])
        for spelling in gen_tables.spellings(letters):
            listed.setdefault(spelling, stack(letters))

    def reading(spelling, after_vowel):
        """What a native reading makes of the spelling, or None: after a vowel the suffixes,
        else (and after a vowel when no suffix) the onsets."""
        if after_vowel and spelling in suffixes:
            return [cp for name in read_spelling(spelling) for cp in stack([name])]
        return onsets.get(spelling)

    cases = []
    for index, row in enumerate(rows):
        letters = read_spelling(row["acip_plus"])
        cps = stack(letters)
        for spelling in gen_tables.spellings(letters):
            vowel, signs = VOWELS[index % len(VOWELS)]
            first = reading(spelling, False) or cps
            after = reading(spelling, True) or cps
            cases.append((spelling + vowel, text(first + signs)))
            cases.append(("PA" + spelling + vowel, text([0x0F54] + after + signs)))
            if spelling[0] not in "A'":
                a_chen = listed.get("A" + spelling) or stack(["A"]) + first
                cases.append(("A" + spelling + vowel, text(a_chen + signs)))
    return cases


def listed_spellings(data_dir):
    """Every spelling of every stack of the stack list -> the stack it spells."""
    listed = {}
    for row in gen_tables.read_tsv(os.path.join(data_dir, "stacks.tsv")):
        if row["acip_plus"] != "-":
            letters = read_spelling(row["acip_plus"])
            for spelling in gen_tables.spellings(letters):
                listed.setdefault(spelling, stack(letters))
    return listed


def unplussed_cases(data_dir):
    encoding = gen_tables.Encoding(os.path.join(data_dir, "encoding.tsv"))
    generated = gen_tables.plus_stacks(encoding)
    long_vowel = {}  # Unicode of a stack the "+" stacks give -> whether it takes the long vowel
    for letters, _, takes_long in generated:
        long_vowel[tuple(stack(letters))] = long_vowel.get(tuple(stack(letters))) or takes_long
    onsets = {spelling: onset_text(prefix, letters)
              for prefix, letters, spelling in gen_tables.native_onsets()}
    listed = listed_spellings(data_dir)
    suffixes = gen_tables.SUFFIXES + gen_tables.SECOND_SUFFIXES

    def suffix_reading(spelling):
        return [cp for name in read_spelling(spelling) for cp in stack([name])], False

    def reading(spelling):
        """(Unicode, whether the long vowel sign comes with it) of a first cluster, or None:
        a native reading or a stack of the list, the suffixes where only they read it, or the
        stack of the letters."""
        if spelling in onsets:
            return onsets[spelling], True
        if spelling in listed:
            return listed[spelling], True
        if spelling[0] == "A":  # the a-chen before a stack of the list, or unknown
            rest = spelling[1:]
            if rest[0] not in "A'" and rest in listed:
                return stack(["A"]) + reading(rest)[0], True
            return None
        if spelling in suffixes:
            return suffix_reading(spelling)
        cps = stack(read_spelling(spelling))
        return (cps, long_vowel[tuple(cps)]) if tuple(cps) in long_vowel else None

    cases = []
    for index, (letters, _, _) in enumerate(generated):
        spelling = "".join(letters)
        vowel, signs = VOWELS[index % len(VOWELS)]
        found = reading(spelling)
        after = suffix_reading(spelling) if spelling in suffixes else found
        for head, known in (("", found), ("PA", after)):
            head_text = [0x0F54] if head else []
            if known is None:
                cases.append((head + spelling + vowel,
                              Unknown(text(head_text) + "(%s)" % (spelling + vowel))))
                continue
            cps, takes_long = known
            cases.append((head + spelling + vowel, text(head_text + cps + signs)))
            if takes_long:
                long_letters, long_signs = LONG_VOWELS[index % len(LONG_VOWELS)]
                cases.append((head + spelling + "'" + long_letters,
                              text(head_text + cps + [ACHUNG] + long_signs)))
    return cases


def with_end_mark(signs, mark):
    """The vowel signs of a stack with the mark that goes under it."""
    if mark != 0x0F35:
        return signs
    return [cp for cp in signs if cp != ANUSVARA] + [mark] + [cp for cp in signs
                                                               if cp == ANUSVARA]


def dadrag_cases(data_dir):
    # The anusvara stands over a syllable's last letter: no suffix follows it (after a vowel
    # pair the reader takes "m" and the letters after it as one cluster, AOmM'A).
    onsets = {spelling: onset_text(prefix, letters)
              for prefix, letters, spelling in gen_tables.native_onsets()}
    vowel_forms = [(v, signs) for v, signs in VOWELS if "m" not in v] + [
        ("'" + v, [ACHUNG] + signs) for v, signs in LONG_VOWELS if "m" not in v]
    cases = []
    for onset in ("K", "GY", "BSKY"):
        for vowel, signs in vowel_forms:
            for pair in gen_tables.DA_DRAG:
                suffix_cps = [cp for name in read_spelling(pair) for cp in stack([name])]
                for mark_letter, mark in END_MARKS:
                    after = [mark] if mark in (0x0F37, 0x0FBE) else []
                    cases.append((onset + vowel + pair + mark_letter,
                                  text(onsets[onset] + with_end_mark(signs, mark) + suffix_cps
                                       + after)))
    return cases


KINDS = {"plus": plus_cases, "onsets": onset_cases, "runtogether": runtogether_cases,
         "unplussed": unplussed_cases, "dadrag": dadrag_cases}


def main():
    if len(sys.argv) != 4 or sys.argv[1] not in KINDS:
        sys.exit(__doc__)
    acip2rtf, data_dir = os.path.abspath(sys.argv[2]), os.path.abspath(sys.argv[3])
    check(acip2rtf, data_dir, KINDS[sys.argv[1]](data_dir))


if __name__ == "__main__":
    main()
