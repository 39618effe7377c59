"""The ink comparison of the glyph fonts with Noto Serif Tibetan: syllables of the corpus and of
the cluster tables, each converted alone by the converter, its glyph runs drawn in the glyph
fonts and its Unicode in Noto Serif Tibetan by ink_compare (HarfBuzz and FreeType), and the
F-score of their ink."""

import os
import re
import subprocess
from collections import Counter
from dataclasses import dataclass
from pathlib import Path

import support
from support import FAMILIES

PPEM = 64
RADIUS = 2
GOOD = 0.95  # an F-score at least this high draws the syllable as Noto does
NOTO = support.gen_fonts.DEFAULT_SOURCE

# Bytes that end a syllable in ACIP, but for those that stay inside one Tibetan syllable: the
# hyphen of G-YA, the visarga and the halanta.
SYLLABLE_BREAKS = set(b" \x1a\r\n*`\\^:,\xb4#()<>;/{}_[]@?-0123456789.") - set(b"-:\\")
# The vowel letters written after each table cluster: every single sign and every pair form.
VOWEL_FORMS = (b"A", b"I", b"U", b"E", b"O", b"i", b"EE", b"OO", b"Ai", b"Am", b"Im", b"Em",
               b"Om", b"Um", b"im", b"EEm", b"OOm")
# Suffix clusters follow a vowel; they are drawn after this syllable start. A cluster that
# begins with the anusvara follows a vowel pair.
SUFFIX_HEAD = b"PA"
PAIR_HEAD = b"KAO"


def acip_syllables(line):
    """The syllables of an ACIP line, without folio markers and bracketed remarks."""
    line = re.sub(rb"@\S*", b" ", line)
    line = re.sub(rb"\[[^\]]*\]|\{[^}]*\}", b" ", line)
    syllables, current = [], bytearray()
    for byte in line + b" ":
        if byte in SYLLABLE_BREAKS:
            if re.search(rb"[A-Za-z']", current):
                syllables.append(bytes(current))
            current = bytearray()
        else:
            current.append(byte)
    return syllables


def in_syllable(char):
    """Whether a Unicode character belongs to a Tibetan syllable (letters, signs and marks; not
    the tsheg, shads, head marks or brackets between syllables)."""
    cp = ord(char)
    return cp in (0x0F35, 0x0F37, 0x0F39, 0x0F3E, 0x0F3F) or 0x0F40 <= cp <= 0x0FBC \
        or 0x0FBE <= cp <= 0x0FC6


def unicode_syllables(line):
    syllables, current = [], ""
    for char in line + " ":
        if in_syllable(char):
            current += char
        elif current:
            syllables.append(current)
            current = ""
    return syllables


@dataclass
class CorpusSyllables:
    counts: Counter  # (ACIP, ground-truth Unicode) -> occurrences
    unaligned_lines: int  # lines whose syllables could not be paired with the ground truth


def corpus_syllables(corpus=None):
    """Every syllable of the corpus texts with its Unicode from the ground truth, the two files
    paired line for line and each line's syllables in turn."""
    corpus = corpus or support.corpus_dir()
    counts, unaligned = Counter(), 0
    texts = sorted(corpus.glob("*.acp"))
    if not texts:
        raise FileNotFoundError(f"{corpus}: no corpus texts (set ACIP_CORPUS_DIR)")
    for path in texts:
        acip = path.read_bytes().split(b"\r\n")
        truth = path.with_suffix(".txt").read_text(encoding="utf-8").split("\n")
        for acip_line, truth_line in zip(acip, truth):
            ours, theirs = acip_syllables(acip_line), unicode_syllables(truth_line)
            if len(ours) == len(theirs):
                counts.update(zip(ours, theirs))
            else:
                unaligned += 1
    return CorpusSyllables(counts, unaligned)


def table_syllables(tables_dir=None, stride=1):
    """(syllable, glyph string) for every cluster of the tables with every vowel form: the
    clusters a syllable starts with followed by each vowel form (alone when the cluster ends in
    a sign of its own, as OM and the avagraha do), the suffix clusters after a syllable start
    and, when they begin with a letter, alone. With stride, every stride-th cluster of each
    table only."""
    tables_dir = tables_dir or support.ROOT / "data"
    kinds = {r.code: r.kind for r in support.gen_fonts.read_encoding(support.ENCODING)
             if r.font == 42}
    syllables = {}
    for table in ("Prefix", "Sanskrit", "Xtras"):
        for cluster, glyphs in support.read_table(tables_dir / f"{table}.txt")[::stride]:
            head = PAIR_HEAD if cluster.startswith(b"m") else b""
            own_sign = kinds.get(glyphs[-1]) in ("vowel", "mark", "punct")
            for vowel in (b"",) if own_sign else VOWEL_FORMS:
                syllables.setdefault(head + cluster + vowel, glyphs)
    for cluster, glyphs in support.read_table(tables_dir / "Suffix.txt")[::stride]:
        syllables.setdefault(SUFFIX_HEAD + cluster, glyphs)
        if kinds.get(glyphs[0]) == "stack":  # in font 44 where only Suffix knows it
            syllables.setdefault(cluster, glyphs)
    return list(syllables.items())


def ink_tool():
    path = Path(os.environ.get("ACIP_INK_COMPARE",
                               support.tool_path().parent / "ink_compare"))
    if not path.is_file():
        raise FileNotFoundError(f"{path}: ink_compare not built (set ACIP_INK_COMPARE)")
    return path


def run_tool(options, text, font_dir=None):
    """The output lines of ink_compare for the input text, one for each input line."""
    font_dir = Path(font_dir or support.FONT_DIR)
    command = [str(ink_tool()), "--reference", str(NOTO), "--ppem", str(PPEM),
               "--radius", str(RADIUS)] + options
    for number, family in FAMILIES.items():
        command += ["--font", f"{number}={font_dir / (family + '.ttf')}"]
    result = subprocess.run(command, input=text, capture_output=True, text=True,
                            encoding="utf-8")
    if result.returncode != 0:
        raise RuntimeError(f"ink_compare failed: {result.stderr}")
    lines = result.stdout.splitlines()
    if len(lines) != text.count("\n"):
        raise RuntimeError(f"ink_compare gave {len(lines)} lines for {text.count(chr(10))}")
    return lines


def compare(items, font_dir=None, draw=None):
    """F-score, precision and recall of each (unicode, runs) item, the runs' glyph bytes read as
    Mac Roman and drawn in the glyph fonts of font_dir (data/fonts by default)."""
    return compare_text([(unicode, [(font, text.decode("mac_roman")) for font, text in runs])
                         for unicode, runs in items], font_dir, draw)


def compare_text(items, font_dir=None, draw=None):
    """compare() for runs given as the characters drawn; draw: a folder for a picture of each
    item (ink_compare --draw)."""
    lines = []
    for unicode, runs in items:
        fields = [unicode]
        for font, text in runs:
            fields += [str(font), text]
        lines.append("\t".join(fields) + "\n")
    options = ["--draw", str(draw)] if draw else []
    return [tuple(float(v) for v in line.split("\t"))
            for line in run_tool(options, "".join(lines), font_dir)]


@dataclass
class Scored:
    acip: bytes
    unicode: str
    runs: list  # (font, bytes) glyph-font runs
    count: int  # occurrences in the corpus (1 for a table syllable)
    f: float


def measure(syllables, font_dir=None):
    """Each (ACIP syllable, Unicode or None) converted alone by the converter with the tables of
    data/ and scored, against the converter's own Unicode where none is given. Returns the
    scored syllables, and apart those that the converter writes partly as Latin text."""
    lines = []
    for acip, unicode in syllables:
        if any(byte in acip for byte in b"\t\r\n"):
            raise ValueError(f"{acip!r}: not one syllable")
        lines.append(acip.decode("latin-1") + ("\t" + unicode if unicode else "") + "\n")
    output = run_tool(["--syllables", str(support.ROOT / "data")], "".join(lines), font_dir)
    scored, latin = [], []
    for (acip, _), line in zip(syllables, output):
        f, _, _, is_latin, unicode, runs = line.split("\t")
        runs = [(int(font), bytes.fromhex(text))
                for font, text in (run.split(":") for run in runs.split())]
        if is_latin == "1" or not runs:
            latin.append(acip)
        else:
            scored.append(Scored(acip, unicode, runs, 1, float(f)))
    return scored, latin


def measure_corpus(font_dir=None):
    """Every distinct corpus syllable scored against its ground truth, with its occurrences;
    the syllables left out because the converter writes part of them as Latin text; and the
    number of corpus lines whose syllables pair with no ground truth."""
    corpus = corpus_syllables()
    pairs = sorted(corpus.counts)
    scored, latin = measure(pairs, font_dir)
    truth = dict(pairs)
    for s in scored:
        s.count = corpus.counts[s.acip, truth[s.acip]]
    return scored, latin, corpus.unaligned_lines


def measure_tables(font_dir=None, stride=1):
    """A syllable of every table cluster (every stride-th) with every vowel form, scored against
    the converter's own Unicode of it. A syllable in which the converter does not write its
    cluster's glyphs (the vowel letters after it join another reading) is left out."""
    syllables = table_syllables(stride=stride)
    scored, _ = measure([(s, None) for s, _ in syllables], font_dir)
    glyphs = dict(syllables)
    return [s for s in scored if glyphs[s.acip] in b"".join(t for _, t in s.runs)]


def shares(scored):
    """(share of occurrences, share of distinct syllables) scoring at least GOOD."""
    total = sum(s.count for s in scored)
    good = [s for s in scored if s.f >= GOOD]
    return (sum(s.count for s in good) / total if total else 1.0,
            len(good) / len(scored) if scored else 1.0)


def worst(scored, n):
    """The n lowest-scoring syllables, the most frequent first among equal scores."""
    return sorted(scored, key=lambda s: (s.f, -s.count, s.acip))[:n]


def report(title, scored, n=25):
    occurrences, distinct = shares(scored)
    lines = [f"{title}: {len(scored)} distinct syllables, {sum(s.count for s in scored)} "
             f"occurrences; F >= {GOOD}: {occurrences:.2%} of occurrences, "
             f"{distinct:.2%} of distinct syllables"]
    for s in worst(scored, n):
        lines.append(f"  {s.f:.3f}  {s.count:6d}  {s.acip.decode('latin-1'):20s} {s.unicode}")
    return "\n".join(lines)
