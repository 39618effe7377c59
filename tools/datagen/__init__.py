"""The generators of the project's data: the glyph encoding, the glyph codes header, the cluster
tables and the glyph fonts. Run each from the top of the repository as a module, e.g.
`/usr/bin/python3 -m tools.datagen.gen_tables`; tests import them as `tools.datagen.*`."""

from pathlib import Path

# The top of the repository, where data/ is.
ROOT = Path(__file__).resolve().parents[2]
