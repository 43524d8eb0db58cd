"""Reads the tiles of a .tpk (from its compact bundles), of a .tpkx (its V2
bundles), of an MBTiles file or of a PMTiles file (through the pmtiles tool,
one tile at a time) and prints them as JSON {"z/x/y": hex bytes}, y counted
from the north edge in every case. Written for the tests as a reading
independent of the application's own code: Python's zipfile, struct,
sqlite3 and subprocess only. A package's levels are placed at the web zoom
their resolution gives; tiles that are no PNG, JPEG or WebP image are left
out.

    read_tiles.py tpk PACKAGE [ZOOMS]          ZOOMS: "0,1,2"
    read_tiles.py tpkx PACKAGE
    read_tiles.py mbtiles FILE                 {"tiles": ..., "metadata": ...}
    read_tiles.py pmtiles TOOL FILE Z/X/Y...   a tile the tool lacks reads as ""
"""

import json
import math
import re
import xml.etree.ElementTree as ElementTree
import sqlite3
import struct
import subprocess
import sys
import zipfile

BUNDLE = re.compile(r"(?:^|/)[Ll](\d+)/[Rr]([0-9a-fA-F]+)[Cc]([0-9a-fA-F]+)\.bundle$")


LEVEL0 = 156543.03392804097


def zoom_of(resolution):
    return round(math.log2(LEVEL0 / resolution))


def is_image(data):
    return (data.startswith(b"\x89PNG\r\n\x1a\n") or data.startswith(b"\xff\xd8\xff")
            or (data[:4] == b"RIFF" and data[8:12] == b"WEBP"))


def conf_zooms(archive):
    conf = next(n for n in archive.namelist() if n.lower().endswith("conf.xml"))
    root = ElementTree.fromstring(archive.read(conf))
    zooms = {}
    for info in root.iter():
        if info.tag.endswith("LODInfo"):
            level = int(next(e.text for e in info if e.tag.endswith("LevelID")))
            resolution = float(next(e.text for e in info if e.tag.endswith("Resolution")))
            zooms[level] = zoom_of(resolution)
    return zooms


def tpk_tiles(path, wanted):
    tiles = {}
    with zipfile.ZipFile(path) as archive:
        zooms = conf_zooms(archive)
        for name in archive.namelist():
            match = BUNDLE.search(name)
            if not match or "_alllayers/" not in name.lower():
                continue
            level = zooms[int(match.group(1))]
            if wanted is not None and level not in wanted:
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
                data = bundle[offset + 4 : offset + 4 + length]
                if is_image(data):
                    tiles[f"{level}/{col}/{row}"] = data.hex()
    return tiles


def tpkx_tiles(path):
    tiles = {}
    with zipfile.ZipFile(path) as archive:
        root = json.loads(archive.read("root.json"))
        low, high = root.get("minLOD", 0), root.get("maxLOD", 10**9)
        zooms = {lod["level"]: zoom_of(lod["resolution"]) for lod in root["tileInfo"]["lods"]
                 if low <= lod["level"] <= high}
        packet = root["storageInfo"]["packetSize"]
        for name in archive.namelist():
            match = BUNDLE.search(name)
            if not match or int(match.group(1)) not in zooms:
                continue
            zoom = zooms[int(match.group(1))]
            row0, col0 = int(match.group(2), 16), int(match.group(3), 16)
            bundle = archive.read(name)
            for i in range(packet * packet):
                (value,) = struct.unpack_from("<Q", bundle, 64 + 8 * i)
                offset, length = value & (2**40 - 1), value >> 40
                if length == 0 or offset + length > len(bundle):
                    continue
                row, col = row0 + i // packet, col0 + i % packet
                data = bundle[offset : offset + length]
                if col < 2**zoom and row < 2**zoom and is_image(data):
                    tiles[f"{zoom}/{col}/{row}"] = data.hex()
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
    elif kind == "tpkx":
        print(json.dumps(tpkx_tiles(path)))
    elif kind == "pmtiles":
        print(json.dumps(pmtiles_tiles(path, sys.argv[3], sys.argv[4:])))
    else:
        print(json.dumps(mbtiles_tiles(path)))
