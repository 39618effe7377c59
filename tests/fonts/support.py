"""Shared helpers of the font checks and proof sheets: paths, the encoding and font files, a
reader of the documents the converter writes, and LibreOffice rendering with only the
project's glyph fonts added to the machine's fonts."""

import os
import re
import shutil
import subprocess
import sys
from pathlib import Path

from tools.datagen import ROOT, gen_fonts

FONT_DIR = Path(os.environ.get("ACIP_FONT_DIR", ROOT / "data" / "fonts"))
ENCODING = Path(os.environ.get("ACIP_ENCODING", ROOT / "data" / "encoding.tsv"))
FAMILIES = gen_fonts.FAMILIES
LATIN_FONT = 3
TABLES = ("Prefix", "Sanskrit", "Xtras", "Suffix")


def font_path(number):
    return FONT_DIR / f"{FAMILIES[number]}.ttf"


def tool_path():
    """The command-line converter: ACIP_CLI, else the default build's."""
    path = Path(os.environ.get("ACIP_CLI", ROOT / "build" / "bin" / "acip2rtf"))
    if not path.is_file():
        raise FileNotFoundError(f"{path}: converter not built (set ACIP_CLI)")
    return path


def corpus_dir():
    """The corpus texts: ACIP_CORPUS_DIR, else tests/corpus."""
    return Path(os.environ.get("ACIP_CORPUS_DIR", ROOT / "tests" / "corpus"))


def read_table(path):
    """(cluster, glyph string) pairs of a cluster table file: whitespace-separated tokens,
    key then value."""
    tokens = path.read_bytes().split()
    if len(tokens) % 2:
        raise ValueError(f"{path}: odd number of tokens, the last key has no glyphs")
    return list(zip(tokens[0::2], tokens[1::2]))


# --- documents -----------------------------------------------------------------------------

PAR = object()  # a paragraph mark in a document's run list
TAB = object()  # a tab in a document's run list


def rtf_runs(data):
    """The text of an RTF document as a reader sees it: a list of (font, bytes) runs and PAR
    marks. Font-table groups are skipped; escaped \\ { } and \\'hh are text bytes."""
    runs = []
    stack = []
    font = None
    skip_depth = None
    i, n = 0, len(data)
    control = re.compile(rb"\\([a-zA-Z]+)(-?\d+)? ?")

    def add(byte):
        if skip_depth is not None:
            return
        if runs and runs[-1] is not PAR and runs[-1][0] == font:
            runs[-1] = (font, runs[-1][1] + bytes([byte]))
        else:
            runs.append((font, bytes([byte])))

    while i < n:
        c = data[i]
        if c == ord("{"):
            stack.append(font)
            i += 1
        elif c == ord("}"):
            if not stack:
                raise ValueError(f"unbalanced '}}' at byte {i}")
            font = stack.pop()
            if skip_depth is not None and len(stack) < skip_depth:
                skip_depth = None
            i += 1
        elif c == ord("\\"):
            m = control.match(data, i)
            if m:
                word, arg = m.group(1), m.group(2)
                if word == b"fonttbl" and skip_depth is None:
                    skip_depth = len(stack)
                elif word == b"f" and arg is not None:
                    font = int(arg)
                elif word == b"par" and skip_depth is None:
                    runs.append(PAR)
                i = m.end()
            elif data[i + 1:i + 2] == b"'":
                add(int(data[i + 2:i + 4], 16))
                i += 4
            else:
                if data[i + 1:i + 2] in (b"\\", b"{", b"}"):
                    add(data[i + 1])
                i += 2
        elif c in (10, 13):
            i += 1
        else:
            add(c)
            i += 1
    if stack:
        raise ValueError(f"{len(stack)} group(s) left open")
    return runs


HEADER = (b"{\\rtf1\\mac {\\fonttbl {\\f3\\fnil Geneva;}{\\f44\\fnil Zhonmig;}"
          b"{\\f46\\fnil ZhonkarPlus;}{\\f42\\fnil Zhonkar;}}")


def rtf_escape(text):
    return re.sub(rb"([\\{}])", rb"\\\1", text)


def rtf_document(runs, size=48, latin_size=24, page=b"", fonts=None):
    """An RTF document of (font, text) runs and PAR marks, each run in its own group; fonts:
    more fonts of the font table, {number: family}. Text given as bytes is written as it stands,
    text given as str in Unicode, as the complex script that Tibetan is."""
    header = HEADER
    if fonts:
        header = header[:-1] + b"".join(b"{\\f%d\\fnil %s;}" % (n, family.encode("ascii"))
                                        for n, family in sorted(fonts.items())) + b"}"
    out = [header, page]
    for run in runs:
        if run is PAR or run is TAB:
            out.append(b"\\par\n" if run is PAR else b"\\tab ")
            continue
        font, text = run
        fs = latin_size if font == LATIN_FONT else size
        if isinstance(text, str):
            escaped = "".join(f"\\u{ord(c) - (65536 if ord(c) > 32767 else 0)}?"
                              for c in text).encode("ascii")
            out.append(b"{\\rtlch\\fcs1\\af%d\\afs%d\\ltrch\\fcs0\\f%d\\fs%d\\uc1 %s}"
                       % (font, fs, font, fs, escaped))
        else:
            out.append(b"{\\f%d\\fs%d %s}" % (font, fs, rtf_escape(text)))
    out.append(b"\\par }")
    return b"".join(out)


def convert(inputs, workdir, options=()):
    """Converts ACIP files with the command-line tool and the tables of data/ (and any further
    options); returns the documents' paths."""
    workdir.mkdir(parents=True, exist_ok=True)
    copies = []
    for path in inputs:
        copy = workdir / Path(path).name
        shutil.copyfile(path, copy)
        copies.append(copy)
    result = subprocess.run([str(tool_path()), "--tables", str(ROOT / "data"), *options]
                            + [str(c) for c in copies], capture_output=True, text=True)
    if result.returncode != 0:
        raise RuntimeError(f"acip2rtf failed ({result.returncode}): {result.stderr}")
    return [Path(f"{c}.rtf") for c in copies]


# --- rendering -----------------------------------------------------------------------------

FONTS_CONF = """<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
  <cachedir>{cache}</cachedir>
  <include ignore_missing="yes">/etc/fonts/fonts.conf</include>
{dirs}
  <selectfont>
    <rejectfont>
      <!-- installed copies, which may be older than the fonts under test -->
      <glob>*/fonts/acip2rtf/*</glob>
    </rejectfont>
  </selectfont>
</fontconfig>
"""


def office_program():
    for name in ("soffice", "libreoffice"):
        found = shutil.which(name)
        if found:
            return found
    raise FileNotFoundError("LibreOffice (soffice) not found: install libreoffice-writer-nogui")


def render_pdf(documents, outdir, scratch, font_dirs=()):
    """Renders documents to PDF in outdir with LibreOffice, in a private profile, seeing the
    machine's fonts plus data/fonts (and font_dirs); returns the PDF paths."""
    scratch.mkdir(parents=True, exist_ok=True)
    (scratch / "fc-cache").mkdir(exist_ok=True)
    conf = scratch / "fonts.conf"
    dirs = "\n".join(f"  <dir>{d}</dir>" for d in [FONT_DIR, *font_dirs])
    conf.write_text(FONTS_CONF.format(cache=scratch / "fc-cache", dirs=dirs))
    env = dict(os.environ, FONTCONFIG_FILE=str(conf), HOME=str(scratch))
    env.pop("DISPLAY", None)
    outdir.mkdir(parents=True, exist_ok=True)
    command = [office_program(), "--headless", "--norestore",
               f"-env:UserInstallation={(scratch / 'profile').as_uri()}",
               "--convert-to", "pdf", "--outdir", str(outdir)] + [str(d) for d in documents]
    result = subprocess.run(command, env=env, capture_output=True, text=True, timeout=600)
    pdfs = [outdir / (Path(d).stem + ".pdf") for d in documents]
    missing = [p for p in pdfs if not p.is_file()]
    if result.returncode != 0 or missing:
        raise RuntimeError(f"LibreOffice did not render {missing}: {result.stdout}"
                           f"{result.stderr}")
    return pdfs


def pdf_fonts(pdf):
    """Names of the fonts in a PDF as pdffonts lists them, without subset prefixes."""
    result = subprocess.run(["pdffonts", str(pdf)], capture_output=True, text=True,
                            check=True)
    names = set()
    for line in result.stdout.splitlines()[2:]:
        name = line.split()[0]
        names.add(name.split("+", 1)[1] if re.match(r"^[A-Z]{6}\+", name) else name)
    return names


def pdf_to_png(pdf, prefix, dpi):
    subprocess.run(["pdftoppm", "-png", "-r", str(dpi), str(pdf), str(prefix)], check=True)
