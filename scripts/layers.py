#!/usr/bin/env python3
"""Prints the include graph between the folders of src/ and checks it against
the floors written in docs/architecture.md.

A folder may include headers of its own folder and of folders on lower
floors. An include of a folder on the same or a higher floor, or of a folder
that has no floor, is a fault: each is printed with the files that make it,
and the exit status is 1.

    python3 scripts/layers.py [--quiet] [--root DIR]

--root names another source tree (the one holding src/ and docs/); --quiet
prints only the faults.
"""

import argparse
import pathlib
import re
import sys
from collections import defaultdict

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"/]+)/[^"]+"', re.MULTILINE)
# A row of the floors table: | 3 | `src/pointcloud` | ... |
FLOOR_ROW = re.compile(r"^\|\s*(\d+)\s*\|([^|]*)\|", re.MULTILINE)
FOLDER = re.compile(r"`src/([A-Za-z0-9_]+)/?`")
SOURCE_SUFFIXES = {".cpp", ".hpp", ".h", ".cc", ".inc"}


def read_floors(doc: pathlib.Path) -> dict[str, int]:
    floors: dict[str, int] = {}
    for row in FLOOR_ROW.finditer(doc.read_text(encoding="utf-8")):
        for folder in FOLDER.findall(row.group(2)):
            floors[folder] = int(row.group(1))
    return floors


def include_graph(src: pathlib.Path) -> dict[tuple[str, str], list[str]]:
    """(from folder, to folder) -> the files of `from` that include `to`."""
    edges: dict[tuple[str, str], list[str]] = defaultdict(list)
    for path in sorted(src.rglob("*")):
        if path.suffix not in SOURCE_SUFFIXES or not path.is_file():
            continue
        folder = path.relative_to(src).parts[0]
        if folder == path.name:
            continue  # a file directly in src/
        for target in sorted(set(INCLUDE.findall(path.read_text(encoding="utf-8", errors="replace")))):
            if target != folder and (src / target).is_dir():
                edges[(folder, target)].append(str(path.relative_to(src.parent)))
    return edges


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--root", default=str(pathlib.Path(__file__).resolve().parent.parent))
    parser.add_argument("--quiet", action="store_true")
    options = parser.parse_args()
    root = pathlib.Path(options.root)
    doc = root / "docs" / "architecture.md"
    floors = read_floors(doc)
    if not floors:
        print(f"layers: {doc} has no floors table", file=sys.stderr)
        return 1

    src = root / "src"
    faults = []
    for folder in sorted(p.name for p in src.iterdir() if p.is_dir()):
        if folder not in floors:
            faults.append(f"src/{folder} has no floor in docs/architecture.md")
    edges = include_graph(src)
    for (source, target), files in sorted(edges.items(), key=lambda e: (floors.get(e[0][0], -1), e[0])):
        upward = source in floors and target in floors and floors[target] >= floors[source]
        if not options.quiet:
            mark = "  <- not allowed" if upward else ""
            print(f"{source} ({floors.get(source, '?')}) -> {target} ({floors.get(target, '?')}): "
                  f"{len(files)} file(s){mark}")
        if upward:
            where = "the same floor as" if floors[target] == floors[source] else "a floor above"
            faults.append(f"src/{source} includes src/{target}, on {where} it, in: " + ", ".join(files))
    for fault in faults:
        print(f"layers: {fault}", file=sys.stderr)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
