"""The point-cloud script's LAS/LAZ header checks on small generated files:
each damaged header is refused at once with its sentence, at inspection and
at conversion, and sound headers (and every sample) pass.

Usage: header_checks_test.py SCRIPT SHARED_DATA   (run by the shipped interpreter)
"""

import json
import math
import os
import struct
import subprocess
import sys
import tempfile
import unittest

SCRIPT, SHARED = sys.argv[1], sys.argv[2]
sys.path.insert(0, os.path.dirname(SCRIPT))
import ov_pointcloud  # noqa: E402


def vlr(body, user=b"test", record_id=1):
    return struct.pack("<H16sHH32s", 0, user, record_id, len(body), b"") + body


def las(minor=2, point_format=0, record_length=20, points=3, vlrs=(), scales=(0.01, 0.01, 0.01),
        offsets=(0.0, 0.0, 0.0), records=None, **patch):
    """A small LAS file as bytes, then fields patched by name. VLRS are
    record bodies or whole records made by vlr(); RECORDS replaces the point
    records."""
    header_size = {4: 375, 3: 235}.get(minor, 227)
    vlr_bytes = b"".join(body if body[:2] == b"\0\0" and len(body) >= 54 else vlr(body) for body in vlrs)
    point_offset = header_size + len(vlr_bytes)
    head = bytearray(header_size)
    head[0:4] = b"LASF"
    head[24], head[25] = 1, minor
    struct.pack_into("<HII", head, 94, header_size, point_offset, len(vlrs))
    struct.pack_into("<BHI", head, 104, point_format, record_length, points if minor < 4 else 0)
    struct.pack_into("<3d3d", head, 131, *scales, *offsets)
    struct.pack_into("<6d", head, 179, 1.0, 0.0, 1.0, 0.0, 1.0, 0.0)
    if minor >= 4:
        struct.pack_into("<QIQ", head, 235, 0, 0, points)
    fields = {"vlr_count": (100, "<I"), "point_offset": (96, "<I"), "format_id": (104, "<B"),
              "legacy_count": (107, "<I"), "count64": (247, "<Q"), "evlr": (235, "<QI"), "major": (24, "<B"),
              "header_size": (94, "<H")}
    for name, value in patch.items():
        at, layout = fields[name]
        struct.pack_into(layout, head, at, *(value if isinstance(value, tuple) else (value,)))
    if records is None:
        records = b"".join(struct.pack("<3i", i, i, i).ljust(record_length, b"\0") for i in range(points))
    return bytes(head) + vlr_bytes + records


def with_evlr(data, length):
    """DATA (LAS 1.4) with one extended record after its points, LENGTH
    bytes long by its header; five bytes follow the record's header."""
    head = bytearray(data)
    struct.pack_into("<QI", head, 235, len(data), 1)
    return bytes(head) + struct.pack("<H16sHQ32s", 0, b"test", 1, length, b"") + b"12345"


def laszip(compressor=2, chunk_size=50000, items=((6, 20, 2),), count=None):
    """The body of LASzip's record for points of the given items."""
    count = len(items) if count is None else count
    return (struct.pack("<HHBBHIIqqH", compressor, 0, 2, 2, 0, 0, chunk_size, -1, -1, count) +
            b"".join(struct.pack("<HHH", *item) for item in items))


def laz(points=3, chunks=1, table_at=None, record=None, **patch):
    """A small LAZ 1.2 file of point format 0: LASzip's record, the offset of
    the table of chunks, a few bytes standing for the compressed points, then
    the table (version 0 and its count of chunks)."""
    record = laszip() if record is None else record
    compressed = b"\x5a" * 40
    point_offset = 227 + 54 + len(record)
    table = point_offset + 8 + len(compressed) if table_at is None else table_at
    data = struct.pack("<q", table) + compressed + struct.pack("<II", 0, chunks) + b"\0" * 8
    return las(point_format=0x80, points=points, records=data,
               vlrs=[vlr(record, b"laszip encoded", 22204)], **patch)


GOOD = las()
CASES = [
    # (what, file bytes, expected words of the sentence, or None for a sound file)
    ("LAS 1.2 with a record", las(vlrs=[b"x" * 10]), None),
    ("LAS 1.4, point format 6", las(minor=4, point_format=6, record_length=30), None),
    ("LAZ 1.4 with its count", las(minor=4, point_format=0x86, record_length=30, points=0) + b"z" * 100, None),
    ("16777215 records claimed", las(vlr_count=16777215), "counts 16777215 variable-length records"),
    ("a record longer than the room before the points", las(vlrs=[b"x" * 100], point_offset=331),
     "run past the start of its points"),
    ("more points than bytes", las(legacy_count=10650), "counts 10650 points of 20 bytes"),
    ("LAS 1.4 claiming 2^40 points", las(minor=4, point_format=6, record_length=30, count64=2 ** 40),
     "counts 1099511627776 points"),
    ("LAZ claiming 2^40 points", las(minor=4, point_format=0x86, record_length=30, count64=2 ** 40),
     "far more than"),
    ("scale 0", las(scales=(0.0, 0.01, 0.01)), "X scale is 0.0"),
    ("NaN scale", las(scales=(0.01, math.nan, 0.01)), "Y scale is nan"),
    ("infinite offset", las(offsets=(0.0, 0.0, math.inf)), "Z offset is inf"),
    ("point format 35", las(format_id=35), "point format 35 is not a LAS 1.2 point format"),
    ("point format 6 in LAS 1.2", las(format_id=6), "point format 6 is not a LAS 1.2 point format"),
    ("records too short for their format", las(record_length=10), "shorter than point format 0 needs (20)"),
    ("points past the end", las(point_offset=99999), "start at byte 99999"),
    ("extended records past the end", las(minor=4, point_format=6, record_length=30, evlr=(400, 5)),
     "5 extended records"),
    ("LAS version 2.0", las(major=2), "LAS version 2.2 is not one"),
    ("header size beyond the file", las(header_size=60000), "header size (60000 bytes)"),
    ("cut short in the header", GOOD[:150], "cut short"),
    ("not LAS at all", b"\x89PNG\r\n\x1a\n" + b"\0" * 300, "does not start with"),
    ("cut short in its points", GOOD[:-30], "counts 3 points of 20 bytes, more than the 30 bytes"),
    ("an extended record 2^62 bytes long", with_evlr(las(minor=4, point_format=6, record_length=30), 2 ** 62),
     "extended record 1 of 1 runs past the end"),
    ("an extended record of its own length", with_evlr(las(minor=4, point_format=6, record_length=30), 5), None),
    # LAZ: the decompressor reserves memory for the table's count of chunks.
    ("a LAZ file", laz(), None),
    ("a LAZ file whose table's offset is at its end", laz(table_at=-1), None),
    ("pointwise LAZ, no table", laz(record=laszip(compressor=1, chunk_size=0), table_at=0x5A5A5A5A), None),
    ("LAZ table counting 2^32-1 chunks", laz(chunks=2 ** 32 - 1), "counts 4294967295 compressed chunks"),
    ("LAZ table past the end", laz(table_at=10 ** 9), "said to start at byte 1000000000"),
    ("LAZ table inside the header", laz(table_at=10), "said to start at byte 10"),
    ("LAZ cut short in its points", laz()[:-20], "said to start at byte"),
    ("compressed without LASzip's record", las(point_format=0x80), "no LASzip record"),
    ("LASzip compressor 9", laz(record=laszip(compressor=9)), "names compressor 9"),
    ("LASzip item count beyond its record", laz(record=laszip(count=65535)), "lists 65535 items in 40 bytes"),
    ("LASzip items not the header's record length", laz(record=laszip(items=((6, 65535, 2),))),
     "points of 65535 bytes, but its header says 20"),
]


def run_script(*args):
    env = dict(os.environ, PYTHONIOENCODING="utf-8", NUMBA_CACHE_DIR="")
    return subprocess.run([sys.executable, "-I", "-u", SCRIPT, *args], capture_output=True, text=True, env=env,
                          timeout=120)


class HeaderChecks(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()

    def tearDown(self):
        self.dir.cleanup()

    def write(self, name, data):
        path = os.path.join(self.dir.name, name)
        with open(path, "wb") as f:
            f.write(data)
        return path

    def test_cases(self):
        for what, data, words in CASES:
            with self.subTest(what):
                path = self.write("cloud.las", data)
                problem = ov_pointcloud.header_problem(path)
                if words is None:
                    self.assertIsNone(problem)
                    continue
                self.assertIsNotNone(problem)
                self.assertIn(words, problem)
                # Inspection answers the sentence about the file.
                reply = run_script("inspect", path)
                self.assertEqual(reply.returncode, 0, reply.stderr)
                self.assertEqual(json.loads(reply.stdout),
                                 {"error": "\u201ccloud.las\u201d " + problem})

    def test_conversion_refuses_before_any_work(self):
        path = self.write("cloud.las", las(vlr_count=16777215))
        work = os.path.join(self.dir.name, "work")
        done = run_script("convert", path, work, "EPSG:26910")
        self.assertEqual(done.returncode, 1)
        self.assertEqual(done.stderr.strip().splitlines()[-1],
                         "error: \u201ccloud.las\u201d " + ov_pointcloud.header_problem(path))
        self.assertFalse(os.path.exists(work))

    def test_a_sound_generated_file_is_read(self):
        reply = run_script("inspect", self.write("cloud.las", GOOD), "EPSG:26910")
        facts = json.loads(reply.stdout)
        self.assertEqual((facts.get("points"), facts.get("version"), facts.get("epsg")), (3, "1.2", 26910), facts)

    def test_only_horizontal_systems_are_assigned(self):
        path = self.write("cloud.las", GOOD)
        for code, accepted in [("EPSG:5703", False), ("EPSG:26910", True), ("EPSG:4326", True),
                               ("EPSG:4978", True), ("EPSG:26910+5703", True)]:
            with self.subTest(code):
                facts = json.loads(run_script("inspect", path, code).stdout)
                if accepted:
                    self.assertNotIn("error", facts)
                else:
                    self.assertEqual(facts.get("error"), code + " (NAVD88 height) is a vertical coordinate system: "
                                     "give the horizontal one the points' X and Y are in")

    def test_every_sample_passes(self):
        folder = os.path.join(SHARED, "las")
        for name in sorted(os.listdir(folder)):
            with self.subTest(name):
                self.assertIsNone(ov_pointcloud.header_problem(os.path.join(folder, name)))

    def test_internal_texts_of_damaged_points_become_a_sentence(self):
        for text in ["An exception occurred in a worker: builtins.RuntimeError: generator raised StopIteration",
                     "failed to fill whole buffer",
                     "Invalid point count in the written file(expected: 10650, was: 1065)"]:
            with self.subTest(text):
                self.assertEqual(ov_pointcloud.reading_failure("/d/c.laz", text),
                                 "\u201cc.laz\u201d could not be read whole: its point records may end before "
                                 "the count its header gives, or be damaged (" + text + ")")
        self.assertEqual(ov_pointcloud.reading_failure("/d/c.laz", "disk full"), "disk full")


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], "-v"])
