"""Reads a PMTiles archive with the PyPI `pmtiles` reader (a reader that is
not ours) and prints JSON: the header, the metadata and every tile as the
SHA-256 of its bytes by "z/x/y" (rows from the north), through the walk of
every directory; up to LOOKUPS of them (default 300, spread over the walk)
are looked up by z/x/y as well, which reads the directories afresh each time.

    read_archive.py ARCHIVE [LOOKUPS]
"""

import hashlib
import json
import sys

from pmtiles.reader import MmapSource, Reader, all_tiles


def main(path, lookups):
    with open(path, "rb") as f:
        source = MmapSource(f)
        reader = Reader(source)
        header = {k: (v.value if hasattr(v, "value") else v) for k, v in reader.header().items()}
        tiles = {}
        found = list(all_tiles(source))
        stride = max(1, len(found) // lookups) if lookups else 0
        for i, ((z, x, y), data) in enumerate(found):
            key = f"{z}/{x}/{y}"
            digest = hashlib.sha256(data).hexdigest()
            if key in tiles:
                raise SystemExit(f"tile {key} is addressed twice")
            tiles[key] = digest
            if not stride or i % stride:
                continue
            looked_up = reader.get(z, x, y)
            if looked_up is None or hashlib.sha256(looked_up).hexdigest() != digest:
                raise SystemExit(f"tile {key} reads differently by look-up")
        print(json.dumps({"header": header, "metadata": reader.metadata(), "tiles": tiles}))


main(sys.argv[1], int(sys.argv[2]) if len(sys.argv) > 2 else 300)
