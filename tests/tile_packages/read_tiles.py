"""Reads the tiles of a .tpk (from its compact bundles), of an MBTiles file or
of a PMTiles file (through the pmtiles tool, one tile at a time) and prints
them as JSON {"z/x/y": hex bytes}, y counted from the north edge in every
case. Written for the tests as a reading independent of the application's
own code: Python's zipfile, struct, sqlite3 and subprocess only.

    read_tiles.py tpk PACKAGE [LEVELS]         LEVELS: "0,1,2"
    read_tiles.py mbtiles FILE                 {"tiles": ..., "metadata": ...}
    read_tiles.py pmtiles TOOL FILE Z/X/Y...   a tile the tool lacks reads as ""
"""

import json
import re
import sqlite3
import struct
import subprocess
import sys
import zipfile

BUNDLE = re.compile(r"(?:^|/)[Ll](\d+)/[Rr]([0-9a-fA-F]+)[Cc]([0-9a-fA-F]+)\.bundle$")


def tpk_tiles(path, levels):
    tiles = {}
    with zipfile.ZipFile(path) as archive:
        for name in archive.namelist():
            match = BUNDLE.search(name)
            if not match or "_alllayers/" not in name.lower():
                continue
            level = int(match.group(1))
            if levels is not None and level not in levels:
                continue
            row0, col0 = int(match.group(2), 16), int(match.group(3), 16)
            index = archive.read(name[: -len(".bundle")] + ".bundlx")
            bundle = archive.read(name)
            for i in range(128 * 128):
                (low, high) = struct.unpack_from("<IB", index, 16 + 5 * i)
                offset = low | (high << 32)
                if offset == 0 or offset + 4 > len(bundle):
                    continue
                (length,) = struct.unpack_from("<I", bundle, offset)
                if length == 0 or offset + 4 + length > len(bundle):
                    continue
                col, row = col0 + i // 128, row0 + i % 128
                if col >= 2**level or row >= 2**level:
                    continue
                tiles[f"{level}/{col}/{row}"] = bundle[offset + 4 : offset + 4 + length].hex()
    return tiles


def mbtiles_tiles(path):
    db = sqlite3.connect(f"file:{path}?mode=ro", uri=True)
    rows = db.execute("SELECT zoom_level, tile_column, tile_row, tile_data FROM tiles")
    tiles = {f"{z}/{x}/{2**z - 1 - y}": bytes(data).hex() for z, x, y, data in rows}
    metadata = dict(db.execute("SELECT name, value FROM metadata"))
    db.close()
    return {"tiles": tiles, "metadata": metadata}


def pmtiles_tiles(tool, path, keys):
    tiles = {}
    for key in keys:
        z, x, y = key.split("/")
        done = subprocess.run([tool, "tile", path, z, x, y], capture_output=True)
        tiles[key] = done.stdout.hex() if done.returncode == 0 else ""
    return tiles


if __name__ == "__main__":
    kind, path = sys.argv[1], sys.argv[2]
    if kind == "tpk":
        levels = {int(x) for x in sys.argv[3].split(",")} if len(sys.argv) > 3 else None
        print(json.dumps(tpk_tiles(path, levels)))
    elif kind == "pmtiles":
        print(json.dumps(pmtiles_tiles(path, sys.argv[3], sys.argv[4:])))
    else:
        print(json.dumps(mbtiles_tiles(path)))
