#!/usr/bin/python3
"""Checks the layers of the source tree by what its files include: the Qt-free core includes no
window, program or Qt header; each folder of the core includes only the folders below it; the
engine asks the registry of outputs for its outputs and includes no output format.

Usage: layering_check.py [ROOT]   (default: the repository this script is in)
Exits 1 naming each include that crosses a layer the wrong way.
"""

import os
import re
import sys

# What each folder may include, besides itself. The core, from the bottom up; then the layers
# above it. A folder that is not listed is not checked.
ALLOWED = {
    "platform": set(),
    "inputs": {"platform", "encoding", "translit"},
    "stream": {"platform"},
    "encoding": set(),
    "rtf": set(),
    "translit": {"encoding"},
    "outputs": {"platform", "stream", "encoding", "rtf", "translit"},
    "engine": {"platform", "stream", "encoding", "engine/replay"},
    "engine/replay": {"platform", "stream", "encoding", "engine"},
    "app/common": {"platform", "stream", "encoding", "engine", "engine/replay"},
    "platform/qt": {"platform"},
}
CORE = {"platform", "inputs", "stream", "encoding", "rtf", "translit", "outputs", "engine",
        "engine/replay"}
# The one header of outputs/ that the engine includes: the registry, by which it asks for the
# outputs by name. Every other header there is an output format or a part of one.
ENGINE_MAY_INCLUDE = {"outputs/Registry.h"}

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]', re.M)
SOURCES = (".h", ".cpp", ".in")


def folder_of(path):
    """The folder of the layers that path (relative to the root) is in, or None."""
    parts = path.split("/")
    for depth in (2, 1):
        folder = "/".join(parts[:depth])
        if len(parts) > depth and folder in ALLOWED:
            return folder
    return None


def violations(root):
    found = []
    for dirpath, dirnames, filenames in os.walk(root):
        dirnames[:] = [d for d in dirnames if not d.startswith(".") and not d.startswith("build")]
        for name in filenames:
            if not name.endswith(SOURCES):
                continue
            path = os.path.relpath(os.path.join(dirpath, name), root)
            folder = folder_of(path)
            if folder is None:
                continue
            with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
                text = f.read()
            for kind, header in INCLUDE.findall(text):
                if kind == "<":
                    if folder in CORE and re.match(r"Q[A-Za-z]*(/|$)", header):
                        found.append("%s includes <%s>: the core is free of Qt" % (path, header))
                    continue
                target = folder_of(header)
                if target is None or target == folder:
                    if target is None and header.split("/")[0] in ("ui", "app", "tests", "fuzz",
                                                                    "bench", "python"):
                        found.append("%s includes %s, above the core" % (path, header))
                    continue
                if folder == "engine" and target == "outputs" and header in ENGINE_MAY_INCLUDE:
                    continue
                if target not in ALLOWED[folder]:
                    found.append("%s includes %s: %s may not include %s" % (path, header, folder,
                                                                            target))
    return found


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.dirname(
        os.path.abspath(__file__)))
    found = violations(root)
    for line in found:
        print(line)
    if found:
        sys.exit("%d includes cross the layers the wrong way" % len(found))
    print("every include keeps to the layers")


if __name__ == "__main__":
    main()
