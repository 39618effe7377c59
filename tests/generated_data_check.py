#!/usr/bin/python3
"""Checks that data/encoding.tsv, the four cluster tables and encoding/GlyphCodes.h are what their
generators write.

Usage: generated_data_check.py [STACKS_TSV]   (default: data/stacks.tsv)
"""

import filecmp
import os
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DATA = os.path.join(ROOT, "data")
FILES = ["Prefix.txt", "Sanskrit.txt", "Xtras.txt", "Suffix.txt"]


def main():
    stacks = sys.argv[1] if len(sys.argv) > 1 else os.path.join(DATA, "stacks.tsv")
    stale = []
    with tempfile.TemporaryDirectory() as out:
        subprocess.run([sys.executable, "-m", "tools.datagen.gen_encoding",
                        os.path.join(out, "encoding.tsv")], check=True, cwd=ROOT)
        if not filecmp.cmp(os.path.join(out, "encoding.tsv"), os.path.join(DATA, "encoding.tsv"),
                           shallow=False):
            stale.append("encoding.tsv (tools/datagen/gen_encoding.py)")
        subprocess.run([sys.executable, "-m", "tools.datagen.gen_glyph_codes",
                        os.path.join(out, "GlyphCodes.h")], check=True, cwd=ROOT)
        if not filecmp.cmp(os.path.join(out, "GlyphCodes.h"),
                           os.path.join(ROOT, "encoding", "GlyphCodes.h"), shallow=False):
            stale.append("encoding/GlyphCodes.h (tools/datagen/gen_glyph_codes.py)")
        subprocess.run([sys.executable, "-m", "tools.datagen.gen_tables", stacks, out], check=True,
                       cwd=ROOT)
        for name in FILES:
            if not filecmp.cmp(os.path.join(out, name), os.path.join(DATA, name), shallow=False):
                stale.append(name + " (tools/datagen/gen_tables.py)")
    if stale:
        sys.exit("generated files differ from what their generators write: " + ", ".join(stale))
    print("the generated files are what their generators write")


if __name__ == "__main__":
    main()
