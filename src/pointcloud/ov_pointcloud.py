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


def header_problem(path):
    """What is wrong with the LAS/LAZ header of PATH, as one sentence
    without its subject ("is damaged: its ..."), or None when its counts,
    sizes, scales and offsets fit the file. Reads the fixed header and the variable-length
    record headers only, so a file that claims millions of records or points
    it does not hold is refused at once."""
    import struct

    with open(path, "rb") as f:
        size = os.fstat(f.fileno()).st_size
        head = f.read(375)
        if len(head) < 4 or head[:4] != b"LASF":
            return "is not a LAS/LAZ file: it does not start with \u201cLASF\u201d"
        if len(head) < 227:
            return "is damaged: its header is cut short: the file has only %d bytes" % size
        major, minor = head[24], head[25]
        if major != 1 or minor > 4:
            return "is damaged: its LAS version %d.%d is not one this reader knows (1.0 to 1.4)" % (major, minor)
        header_size, point_offset, vlr_count = struct.unpack_from("<HII", head, 94)
        format_id, record_length, legacy_count = struct.unpack_from("<BHI", head, 104)
        needed = 375 if minor >= 4 else 235 if minor == 3 else 227
        if header_size < needed or header_size > size or len(head) < min(needed, 375):
            return "is damaged: its header size (%d bytes) does not fit LAS %d.%d and a file of %d bytes" % (
                header_size, major, minor, size)
        compressed = bool(format_id & 0x80)
        point_format = format_id & 0x3F
        if point_format >= len(POINT_FORMAT_SIZES) or (minor < 4 and point_format > 5):
            return "is damaged: its point format %d is not a LAS %d.%d point format" % (point_format, major, minor)
        if record_length < POINT_FORMAT_SIZES[point_format]:
            return "is damaged: its point records are %d bytes long, shorter than point format %d needs (%d)" % (
                record_length, point_format, POINT_FORMAT_SIZES[point_format])
        scales = struct.unpack_from("<3d", head, 131)
        offsets = struct.unpack_from("<3d", head, 155)
        for axis, scale, offset in zip("XYZ", scales, offsets):
            if not math.isfinite(scale) or scale == 0:
                return "is damaged: its %s scale is %r, so its coordinates cannot be read" % (axis, scale)
            if not math.isfinite(offset):
                return "is damaged: its %s offset is %r, so its coordinates cannot be read" % (axis, offset)
        if point_offset > size or point_offset < header_size:
            return "is damaged: its points are said to start at byte %d, outside the file's %d bytes" % (point_offset, size)
        if vlr_count > (point_offset - header_size) // VLR_HEADER_BYTES:
            return "is damaged: its header counts %d variable-length records, more than fit in its %d bytes before the points" % (
                vlr_count, point_offset - header_size)
        at = header_size
        for _ in range(vlr_count):
            f.seek(at + 20)
            length = f.read(2)
            if len(length) < 2:
                return "is damaged: its variable-length records run past the end of the file"
            at += VLR_HEADER_BYTES + struct.unpack("<H", length)[0]
            if at > point_offset:
                return "is damaged: its variable-length records run past the start of its points (byte %d)" % point_offset
        points_end = size
        count = legacy_count
        if minor >= 4:
            evlr_start, evlr_count, count64 = struct.unpack_from("<QIQ", head, 235)
            count = count64 if count64 or not legacy_count else legacy_count
            if evlr_count:
                if evlr_start < point_offset or evlr_start + evlr_count * EVLR_HEADER_BYTES > size:
                    return "is damaged: its %d extended records starting at byte %d do not fit in the file's %d bytes" % (
                        evlr_count, evlr_start, size)
                points_end = evlr_start
        room = points_end - point_offset
        if compressed:
            if count > room * LAZ_POINTS_PER_BYTE:
                return "is damaged: its header counts %d points, far more than %d compressed bytes can hold" % (count, room)
        elif count * record_length > room:
            return "is damaged: its header counts %d points of %d bytes, more than the %d bytes of point data hold" % (
                count, record_length, room)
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
