"""Point-cloud engine of Orvane Tile Converter, run by the shipped interpreter
with -I -u.

    ov_pointcloud.py inspect PATH [CRS]
        One JSON object on standard output describing a LAS/LAZ file from its
        header and coordinate-system records (the points are not read):
        "points", "version", "hasRgb", "crsName", "epsg", "lonlat" (the centre
        of the header's bounds in degrees, longitude first), "lonlatBounds"
        (the header's bounds in degrees, [west, south, east, north]; across
        the 180th meridian east is past 180), or "error" with
        one sentence when the file cannot be read. Keys without a value are
        left out. Exit status 0 either way.

    ov_pointcloud.py convert INPUT WORKDIR [CRS]
        Tiles INPUT into a 3D Tiles tileset in WORKDIR/tileset (WORKDIR is
        created here and must not exist), in Earth-centred coordinates
        (EPSG:4978), with colours when the file has them. Temporary files stay
        inside WORKDIR, and so do the compiled kernels when NUMBA_CACHE_DIR is
        empty. Progress on standard output, one line each:
            - points to process: N
            Submit next portion (M)      M = points handed to the tiler so far
            Writing 3dtiles
            Merging tilesets
        A failure ends with status 1 and one last line on standard error
        starting "error: " that says why.

    CRS ("EPSG:n") is the coordinate system the points are read in, in place
    of the file's own records (for a file that has none); a code PROJ does
    not know is an error.

Arguments are positional only: nothing that follows the command is read as an
option, whatever it starts with.
"""

import json
import math
import os
import sys


class CloudError(Exception):
    """A failure whose text is meant for the user as it stands."""


def readable(text):
    """TEXT as it can be shown: bytes of a file name that were not UTF-8
    (kept by Python as surrogates) become U+FFFD."""
    return text.encode("utf-8", "surrogateescape").decode("utf-8", "replace")


def quoted(path):
    return "\u201c" + readable(os.path.basename(path)) + "\u201d"


# Bytes of one point record of each LAS point format, at least.
POINT_FORMAT_SIZES = (20, 28, 26, 34, 57, 63, 30, 36, 38, 59, 67)
VLR_HEADER_BYTES = 54
EVLR_HEADER_BYTES = 60
# A compressed point takes at least this fraction of a byte; a count the file
# cannot hold even so is not believed.
LAZ_POINTS_PER_BYTE = 1000
# LASzip's record of how the points are compressed: its fixed part, then six
# bytes per item (type, size, version).
LASZIP_RECORD_ID = 22204
LASZIP_FIXED_BYTES = 34
LASZIP_ITEM_BYTES = 6
LASZIP_COMPRESSORS = {1: "pointwise", 2: "pointwise chunked", 3: "layered chunked"}
LASZIP_VARIABLE_CHUNKS = 0xFFFFFFFF
# The table of chunks sits where this offset says; -1 puts the offset itself
# in the file's last 8 bytes, which the decompressor reads there.
CHUNK_TABLE_AT_END = -1


class Damaged(Exception):
    """What is wrong with a LAS/LAZ header, without its subject ("is damaged: its ...")."""


class Header:
    """The fields of a LAS header that say where everything lies and how
    much of it there is."""

    def __init__(self, head, size):
        import struct

        self.size = size
        self.major, self.minor = head[24], head[25]
        self.header_size, self.point_offset, self.vlr_count = struct.unpack_from("<HII", head, 94)
        format_id, self.record_length, legacy_count = struct.unpack_from("<BHI", head, 104)
        self.compressed = bool(format_id & 0x80)
        self.point_format = format_id & 0x3F
        self.scales = struct.unpack_from("<3d", head, 131)
        self.offsets = struct.unpack_from("<3d", head, 155)
        self.count = legacy_count
        self.evlr_start, self.evlr_count = 0, 0
        if self.minor >= 4 and len(head) >= 255:
            self.evlr_start, self.evlr_count, count64 = struct.unpack_from("<QIQ", head, 235)
            self.count = count64 if count64 or not legacy_count else legacy_count
        # Where the point records (and a LAZ file's table of chunks) end.
        self.points_end = self.evlr_start if self.evlr_count else size


def read_header(f, size):
    head = f.read(375)
    if len(head) < 4 or head[:4] != b"LASF":
        raise Damaged("is not a LAS/LAZ file: it does not start with \u201cLASF\u201d")
    if len(head) < 227:
        raise Damaged("is damaged: its header is cut short: the file has only %d bytes" % size)
    header = Header(head, size)
    major, minor = header.major, header.minor
    if major != 1 or minor > 4:
        raise Damaged("is damaged: its LAS version %d.%d is not one this reader knows (1.0 to 1.4)" % (major, minor))
    needed = 375 if minor >= 4 else 235 if minor == 3 else 227
    if header.header_size < needed or header.header_size > size or len(head) < min(needed, 375):
        raise Damaged("is damaged: its header size (%d bytes) does not fit LAS %d.%d and a file of %d bytes" % (
            header.header_size, major, minor, size))
    return header


def check_point_records(header):
    fmt = header.point_format
    if fmt >= len(POINT_FORMAT_SIZES) or (header.minor < 4 and fmt > 5):
        raise Damaged("is damaged: its point format %d is not a LAS %d.%d point format" % (
            fmt, header.major, header.minor))
    if header.record_length < POINT_FORMAT_SIZES[fmt]:
        raise Damaged("is damaged: its point records are %d bytes long, shorter than point format %d needs (%d)" % (
            header.record_length, fmt, POINT_FORMAT_SIZES[fmt]))
    for axis, scale, offset in zip("XYZ", header.scales, header.offsets):
        if not math.isfinite(scale) or scale == 0:
            raise Damaged("is damaged: its %s scale is %r, so its coordinates cannot be read" % (axis, scale))
        if not math.isfinite(offset):
            raise Damaged("is damaged: its %s offset is %r, so its coordinates cannot be read" % (axis, offset))


def read_records(f, header):
    """Walks the variable-length records between the header and the points,
    reading only their headers; answers the body of LASzip's record, if any."""
    import struct

    if header.point_offset > header.size or header.point_offset < header.header_size:
        raise Damaged("is damaged: its points are said to start at byte %d, outside the file's %d bytes" % (
            header.point_offset, header.size))
    room = header.point_offset - header.header_size
    if header.vlr_count > room // VLR_HEADER_BYTES:
        raise Damaged("is damaged: its header counts %d variable-length records, more than fit in its %d bytes "
                      "before the points" % (header.vlr_count, room))
    laszip = None
    at = header.header_size
    for _ in range(header.vlr_count):
        f.seek(at)
        record = f.read(VLR_HEADER_BYTES)
        if len(record) < VLR_HEADER_BYTES:
            raise Damaged("is damaged: its variable-length records run past the end of the file")
        record_id, length = struct.unpack_from("<HH", record, 18)
        body_at = at + VLR_HEADER_BYTES
        at = body_at + length
        if at > header.point_offset:
            raise Damaged("is damaged: its variable-length records run past the start of its points (byte %d)" %
                          header.point_offset)
        if record_id == LASZIP_RECORD_ID and record[2:18].rstrip(b"\0") == b"laszip encoded":
            f.seek(body_at)
            laszip = f.read(length)
    return laszip


def check_extended_records(f, header):
    """The extended records of LAS 1.4 after the points: each one's length
    (up to 2^64 in its header) must end inside the file."""
    import struct

    if not header.evlr_count:
        return
    start, count, size = header.evlr_start, header.evlr_count, header.size
    if start < header.point_offset or start + count * EVLR_HEADER_BYTES > size:
        raise Damaged("is damaged: its %d extended records starting at byte %d do not fit in the file's %d bytes" % (
            count, start, size))
    at = start
    for number in range(1, count + 1):
        f.seek(at + 20)
        length = f.read(8)
        if len(length) < 8:
            raise Damaged("is damaged: its extended records run past the end of the file")
        at += EVLR_HEADER_BYTES + struct.unpack("<Q", length)[0]
        if at > size:
            raise Damaged("is damaged: its extended record %d of %d runs past the end of the file's %d bytes" % (
                number, count, size))


def check_point_count(header):
    room = header.points_end - header.point_offset
    if header.compressed:
        if header.count > room * LAZ_POINTS_PER_BYTE:
            raise Damaged("is damaged: its header counts %d points, far more than %d compressed bytes can hold" % (
                header.count, room))
    elif header.count * header.record_length > room:
        raise Damaged("is damaged: its header counts %d points of %d bytes, more than the %d bytes of point data "
                      "hold" % (header.count, header.record_length, room))


def check_compression(f, header, laszip):
    """LASzip's record against the header, and the table of chunks its
    decompressor sizes its memory by, against the bytes that hold them."""
    import struct

    if header.count == 0:
        return
    if laszip is None:
        raise Damaged("is damaged: its points are marked as compressed, but it has no LASzip record saying how")
    if len(laszip) < LASZIP_FIXED_BYTES:
        raise Damaged("is damaged: its LASzip record is cut short (%d bytes)" % len(laszip))
    compressor = struct.unpack_from("<H", laszip, 0)[0]
    chunk_size = struct.unpack_from("<I", laszip, 12)[0]
    items = struct.unpack_from("<H", laszip, 32)[0]
    if compressor not in LASZIP_COMPRESSORS:
        raise Damaged("is damaged: its LASzip record names compressor %d, which LASzip does not have" % compressor)
    if len(laszip) != LASZIP_FIXED_BYTES + items * LASZIP_ITEM_BYTES:
        raise Damaged("is damaged: its LASzip record lists %d items in %d bytes" % (items, len(laszip)))
    item_bytes = sum(struct.unpack_from("<H", laszip, LASZIP_FIXED_BYTES + i * LASZIP_ITEM_BYTES + 2)[0]
                     for i in range(items))
    if item_bytes != header.record_length:
        raise Damaged("is damaged: its LASzip record describes points of %d bytes, but its header says %d" % (
            item_bytes, header.record_length))
    if compressor == 1:
        return
    f.seek(header.point_offset)
    table_at = struct.unpack("<q", f.read(8).ljust(8, b"\0"))[0]
    if table_at == CHUNK_TABLE_AT_END:
        return
    if not header.point_offset + 8 <= table_at <= header.points_end - 8:
        raise Damaged("is damaged: its table of compressed chunks is said to start at byte %d, outside its point "
                      "data (bytes %d to %d)" % (table_at, header.point_offset, header.points_end))
    f.seek(table_at + 4)
    chunks = struct.unpack("<I", f.read(4))[0]
    most = header.count if chunk_size == LASZIP_VARIABLE_CHUNKS else -(-header.count // max(chunk_size, 1)) + 1
    most = min(most, table_at - header.point_offset - 8)
    if chunks > most:
        raise Damaged("is damaged: its table counts %d compressed chunks, more than %d points in %d bytes can "
                      "make" % (chunks, header.count, table_at - header.point_offset))


def header_problem(path):
    """What is wrong with the LAS/LAZ header of PATH, as one sentence
    without its subject ("is damaged: its ..."), or None when its counts,
    sizes, scales and offsets fit the file. Reads the fixed header, the
    record headers, LASzip's record and the count of its table of chunks
    only, so a file that claims millions of records, points or chunks it
    does not hold is refused at once, before a reader sizes its memory by
    them."""
    with open(path, "rb") as f:
        size = os.fstat(f.fileno()).st_size
        try:
            header = read_header(f, size)
            check_point_records(header)
            laszip = read_records(f, header)
            check_extended_records(f, header)
            check_point_count(header)
            if header.compressed:
                check_compression(f, header, laszip)
        except Damaged as problem:
            return str(problem)
    return None


def damaged(path, problem):
    return quoted(path) + " " + problem


def open_cloud(path):
    import laspy

    try:
        problem = header_problem(path)
    except OSError as error:
        raise CloudError("cannot open the file: " + (error.strerror or str(error))) from None
    if problem is not None:
        raise CloudError(damaged(path, problem))
    try:
        return laspy.open(path)
    except OSError as error:
        raise CloudError("cannot open the file: " + (error.strerror or str(error))) from None
    except Exception as error:  # laspy's own errors for bad headers and signatures
        raise CloudError("not a readable LAS/LAZ file: " + first_line(error)) from None


def first_line(error):
    text = str(error).strip()
    return text.splitlines()[0] if text else type(error).__name__


def read_crs(header):
    """The file's coordinate system, or None when it has none or its records
    cannot be understood (empty or user-defined GeoTIFF keys, keys without an
    EPSG code, WKT that PROJ rejects)."""
    try:
        return header.parse_crs()
    except Exception:
        return None


def given_crs(text):
    """The coordinate system a caller gives as "EPSG:n"."""
    from pyproj import CRS

    try:
        crs = CRS.from_user_input(text)
    except Exception:
        raise CloudError("unknown coordinate system: " + text + " is not in PROJ's EPSG database") from None
    # Points need the system their X and Y are in; a vertical system alone
    # (heights) places nothing.
    if crs.is_vertical and not crs.is_compound:
        raise CloudError(text + " (" + crs.name + ") is a vertical coordinate system: give the horizontal one "
                         "the points' X and Y are in")
    return crs


def horizontal_part(crs):
    """The horizontal coordinate system of a compound one, else the CRS."""
    if crs.is_compound:
        for part in crs.sub_crs_list:
            if not part.is_vertical:
                return part
    return crs


def cloud_location(header, crs):
    """The centre of the header's bounds as (longitude, latitude) in degrees,
    or None when the bounds are not finite or the transformed point is not a
    place on the globe."""
    from pyproj import Transformer

    centre = [(low + high) / 2.0 for low, high in zip(header.mins, header.maxs)]
    if not all(math.isfinite(value) for value in centre):
        return None
    try:
        source = horizontal_part(crs)
        transformer = Transformer.from_crs(source, "EPSG:4326", always_xy=True)
        if source.is_geocentric:
            lon, lat, _ = transformer.transform(*centre)
        else:
            lon, lat = transformer.transform(centre[0], centre[1])
    except Exception:
        return None
    if not (math.isfinite(lon) and math.isfinite(lat)):
        return None
    if not (-180.0 <= lon <= 180.0 and -90.0 <= lat <= 90.0):
        return None
    return [lon, lat]


def cloud_bounds(header, crs):
    """The header's bounds in degrees as [west, south, east, north], its
    edges densified so that a projected cloud's curved edges are inside; None
    for an Earth-centred cloud, bounds that are not finite, or an area that
    is not on the globe."""
    from pyproj import Transformer

    if not all(math.isfinite(value) for value in list(header.mins[:2]) + list(header.maxs[:2])):
        return None
    try:
        source = horizontal_part(crs)
        if source.is_geocentric:
            return None
        transformer = Transformer.from_crs(source, "EPSG:4326", always_xy=True)
        west, south, east, north = transformer.transform_bounds(
            header.mins[0], header.mins[1], header.maxs[0], header.maxs[1], densify_pts=21)
    except Exception:
        return None
    if not all(math.isfinite(value) for value in (west, south, east, north)):
        return None
    if not (-180.0 <= west <= 180.0 and -180.0 <= east <= 180.0 and -90.0 <= south <= north <= 90.0):
        return None
    if west > east:
        east += 360.0
    return [west, south, east, north]


def describe(path, assigned=None):
    with open_cloud(path) as cloud:
        header = cloud.header
        facts = {
            "points": int(header.point_count),
            "version": "%d.%d" % (header.version.major, header.version.minor),
            "hasRgb": "red" in header.point_format.dimension_names,
        }
        crs = given_crs(assigned) if assigned is not None else read_crs(header)
        facts["crsName"] = (crs.name or "") if crs is not None else ""
        if crs is not None:
            epsg = crs.to_epsg()
            if epsg is not None:
                facts["epsg"] = int(epsg)
            lonlat = cloud_location(header, crs)
            if lonlat is not None:
                facts["lonlat"] = lonlat
                bounds = cloud_bounds(header, crs)
                if bounds is not None:
                    facts["lonlatBounds"] = bounds
        return facts, crs


def inspect(path, assigned=None):
    try:
        reply, _ = describe(path, assigned)
    except CloudError as error:
        reply = {"error": str(error)}
    except Exception as error:
        reply = {"error": "not a readable LAS/LAZ file: " + first_line(error)}
    if "error" in reply:
        reply["error"] = readable(reply["error"])
    print(json.dumps(reply, allow_nan=False))
    return 0


def report_progress(points):
    """Prints the progress lines while py3dtiles tiles: the total now, the
    points handed to its readers so far as each portion goes out, and the two
    last phases. py3dtiles' own reporting (verbose mode) is not used: it
    makes every worker print per message, and costs time."""
    from py3dtiles.tilers.point.point_tiler import PointTiler

    print("- points to process: %d" % points)
    submitted = 0
    send_portion = PointTiler.send_file_to_read
    write_tiles = PointTiler.get_root_tile

    def send_file_to_read(self):
        nonlocal submitted
        _, (first, end) = self.state.point_cloud_file_parts[-1]
        submitted += end - first
        print("Submit next portion (%d)" % submitted)
        return send_portion(self)

    def get_root_tile(self, *args, **kwargs):
        print("Writing 3dtiles")
        root = write_tiles(self, *args, **kwargs)
        print("Merging tilesets")
        return root

    PointTiler.send_file_to_read = send_file_to_read
    PointTiler.get_root_tile = get_root_tile


def nodes_held_back_are_written_after_the_last_read():
    """py3dtiles holds back a node processed while a file part is still being
    read, and looks at the held-back nodes again only when another node (not
    the root) is processed. When the reader's "read" answer comes after the
    last such node (a reader slowed down by a busy machine), or the root is
    the last node processed, nothing looks again: every worker is idle, the
    run ends, and it fails finding fewer points written than read ("Invalid
    point count in the written file"). After every answer, once the reading
    is over and no node is being processed or waiting to be, the held-back
    nodes go to be written, as py3dtiles does itself when the order is kind."""
    from py3dtiles.tilers.point.point_tiler import PointTiler

    process_message = PointTiler.process_message

    def process_then_release(self, message_type, message):
        process_message(self, message_type, message)
        state = self.state
        if (state.waiting_writing_nodes and state.is_reading_finish()
                and not state.processing_nodes and not state.node_to_process):
            state.nodes_in_writing.extend(state.waiting_writing_nodes)
            state.waiting_writing_nodes.clear()

    PointTiler.process_message = process_then_release


def private_temporary_files(workdir):
    """Everything py3dtiles makes outside its output goes into the work
    folder, so that nothing is left elsewhere when the run is killed: its
    temporary files in WORKDIR/.tmp and the socket between it and its
    workers in the abstract namespace, where it has no file at all."""
    import tempfile
    import uuid

    tempfile.tempdir = os.path.join(workdir, ".tmp")
    os.makedirs(tempfile.tempdir)
    import py3dtiles.convert

    py3dtiles.convert.URI = "ipc://@orvane-py3dtiles-%d-%s" % (os.getpid(), uuid.uuid4().hex)


def private_kernel_cache(workdir):
    """numba loads its cache index with pickle, so its cache must be a folder
    no one else can write. The application names one in NUMBA_CACHE_DIR when
    the user's own cache folder is safe; without one the kernels are compiled
    into the work folder (itself closed to others) for this run only. Must run
    before numba is imported."""
    if not os.environ.get("NUMBA_CACHE_DIR"):
        os.environ["NUMBA_CACHE_DIR"] = os.path.join(workdir, ".numba")


def kernel_cache_saves_one_at_a_time():
    """numba saves a kernel by reading its function's index, giving the
    kernel the first file number the index does not use, and writing the
    index and then the kernel. Two processes saving kernels of one function
    at once (a batch tiling clouds with and without colours, its first time)
    read the same index: both take file 1, one index is lost, and the index
    left can name a file holding the other kernel. Each save therefore holds
    an exclusive lock on a file beside the index (released when the process
    ends, whatever happens to it); loading needs none, as every file is
    replaced whole. Must run after the cache folder is chosen and before
    py3dtiles compiles anything."""
    import fcntl
    from numba.core.caching import IndexDataCacheFile

    def locked(method):
        def under_lock(self, *args):
            fd = os.open(os.path.join(self._cache_path, "index.lock"),
                         os.O_RDWR | os.O_CREAT | os.O_CLOEXEC | os.O_NOFOLLOW, 0o600)
            try:
                fcntl.flock(fd, fcntl.LOCK_EX)
                return method(self, *args)
            finally:
                os.close(fd)
        return under_lock

    IndexDataCacheFile.save = locked(IndexDataCacheFile.save)


def workers_die_with_this_process():
    """py3dtiles forks its workers. This process is killed with whoever
    started it, but a forked worker would be handed to init and go on
    tiling: each asks the kernel for SIGKILL when this process ends (and
    ends at once when it already has)."""
    import ctypes
    import signal

    prctl = ctypes.CDLL(None, use_errno=True).prctl
    set_death_signal = 1  # PR_SET_PDEATHSIG
    this_process = os.getpid()

    def in_child():
        prctl(set_death_signal, int(signal.SIGKILL), 0, 0, 0)
        if os.getppid() != this_process:
            os._exit(1)

    os.register_at_fork(after_in_child=in_child)


def decompress_serially_in_this_process():
    """laspy decompresses LAZ on lazrs' thread pool when it can. py3dtiles
    reads the first points in this process and then forks its workers; a
    forked child finds the pool's state but none of its threads, and its
    first LAZ read waits for them forever. This process therefore reads LAZ
    on its own thread; the workers, forked before they read anything, keep
    the thread pool."""
    import laspy

    backend = laspy.LazBackend
    available = backend.detect_available
    this_process = os.getpid()

    def detect_available(cls):
        found = available()
        if os.getpid() != this_process:
            return found
        return tuple(b for b in found if b is not cls.LazrsParallel)

    backend.detect_available = classmethod(detect_available)


def convert(input_path, workdir, assigned=None):
    workers_die_with_this_process()
    decompress_serially_in_this_process()
    with open_cloud(input_path) as cloud:
        header = cloud.header
        points = int(header.point_count)
        has_rgb = "red" in header.point_format.dimension_names
        crs = given_crs(assigned) if assigned is not None else read_crs(header)
        if points == 0:
            raise CloudError(quoted(input_path) + " has no points")
        if crs is None:
            raise CloudError(quoted(input_path) + " has no coordinate system")
        if cloud_location(header, crs) is None:
            raise CloudError("the coordinate system of " + quoted(input_path) +
                             " (" + (crs.name or "unnamed") + ") couldn't be converted to latitude/longitude")

    os.makedirs(workdir, mode=0o700)
    private_kernel_cache(workdir)
    kernel_cache_saves_one_at_a_time()
    private_temporary_files(workdir)
    from pyproj import CRS
    from py3dtiles.convert import convert as tile

    report_progress(points)
    nodes_held_back_are_written_after_the_last_read()
    # LAS stores easting (or longitude) in X whatever axis order the
    # coordinate system declares: a geographic cloud in EPSG:4326 would
    # otherwise be read latitude first and tiled at NaN.
    tile(input_path, outfolder=os.path.join(workdir, "tileset"), crs_in=crs,
         crs_out=CRS.from_epsg(4978), pyproj_always_xy=True, rgb=has_rgb)
    return 0


# What py3dtiles, laspy and numpy say when the point records end before the
# header's count or cannot be decoded (in a worker or in this process).
CUT_SHORT_SIGNS = (
    "generator raised StopIteration",
    "failed to fill whole buffer",
    "buffer size must be a multiple of element size",
    "Invalid point count in the written file",
)


def reading_failure(input_path, text):
    """The sentence for a failure while tiling: a known sign of damaged point
    records becomes one sentence about the file; anything else stays as the
    library said it."""
    if any(sign in text for sign in CUT_SHORT_SIGNS):
        return damaged(input_path, "could not be read whole: its point records may end before the count "
                                   "its header gives, or be damaged (" + text + ")")
    return text


def main(argv):
    if len(argv) in (3, 4) and argv[1] == "inspect":
        return inspect(*argv[2:])
    if len(argv) in (4, 5) and argv[1] == "convert":
        try:
            return convert(*argv[2:])
        except CloudError as error:
            message = str(error)
        except MemoryError:
            message = "not enough memory to tile the points"
        except Exception as error:
            message = reading_failure(argv[2], first_line(error))
        sys.stderr.write("error: " + readable(message) + "\n")
        sys.stderr.flush()
        return 1
    sys.stderr.write("error: usage: ov_pointcloud.py inspect PATH [CRS] | convert INPUT WORKDIR [CRS]\n")
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
