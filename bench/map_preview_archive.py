"""Writes the map preview benchmark's input: an MBTiles of about 100 MB whose
tiles are PNGs of random pixels (stored, so they do not shrink), every tile
of zooms 0 to 4 and the first ones of zoom 5.

Usage: python3 map_preview_archive.py OUT.mbtiles
"""
import os
import sqlite3
import struct
import sys
import zlib


def png(width, height):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    row = width * 3
    noise = os.urandom(row * height)
    raw = b"".join(b"\x00" + noise[y * row:(y + 1) * row] for y in range(height))
    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 0)) + chunk(b"IEND", b"")


def main(out):
    if os.path.exists(out):
        os.remove(out)
    db = sqlite3.connect(out)
    db.executescript(
        "CREATE TABLE metadata (name TEXT, value TEXT);"
        "CREATE TABLE tiles (zoom_level INTEGER, tile_column INTEGER, tile_row INTEGER, tile_data BLOB);"
        "CREATE UNIQUE INDEX tile_index ON tiles (zoom_level, tile_column, tile_row);"
    )
    meta = {"name": "bench", "format": "png", "minzoom": "0", "maxzoom": "5", "bounds": "-180,-85.05,180,85.05"}
    db.executemany("INSERT INTO metadata VALUES (?, ?)", meta.items())
    total = 0
    target = 100 * 1024 * 1024
    for z in range(6):
        for x in range(2 ** z):
            for y in range(2 ** z):
                if total >= target:
                    break
                data = png(256, 256)
                total += len(data)
                db.execute("INSERT INTO tiles VALUES (?, ?, ?, ?)", (z, x, y, data))
    db.commit()
    db.close()


if __name__ == "__main__":
    main(sys.argv[1])
