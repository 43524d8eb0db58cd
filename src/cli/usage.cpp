#include "cli/usage.hpp"

#include <string>

namespace orvane::cli {

const std::string_view kSynopsis = R"(Usage:
  orvane-tiles inspect PATH... [--json] [--sample]
  orvane-tiles convert PATH... [-t cog|pmtiles|mbtiles|3tz] [--reproject]
                               [-o DIR]
                               [--web-aligned] [--merge NAME]
                               [--min-zoom N] [--max-zoom N] [--crs EPSG:n]
                               [--layer NAME]... [--tile-format F]
                               [--quality Q] [--lossless] [--tile-size N]
                               [--resampling R]
                               [--force] [-j N] [-q|-v] [--json]
  orvane-tiles convert REQUEST
  orvane-tiles [COMMAND] --help
  orvane-tiles --version
)";

namespace {

constexpr std::string_view kInspectHelp = R"(Usage: orvane-tiles inspect PATH... [--json] [--sample]

Describes each file or folder as the application's job card does: its kind,
whether it can be converted (and why not), its coordinate system, a detail
line and the formats it converts to.

On a terminal the description is written for people. When standard output is
not a terminal, or with --json, each path gives one JSON object on a line of
its own, as the application receives it.

Options:
  --json                one JSON object per path even on a terminal: the
                        path as "inputPath", then what the application
                        receives; a path that could not be inspected has
                        "error" instead
  --sample              for a raster, also "tileSample": a few of its tiles
                        at its highest zoom level rendered as WebP (quality
                        75, 256 pixels) and a window of it written as a COG,
                        what the job card's size estimate measures

Exit status 0, or 1 when a path could not be inspected (the reason on
standard error too); 130 when interrupted by SIGINT or SIGTERM ("cancelled"
on standard error; the running engine is killed).
)";

constexpr std::string_view kConvertHelp = R"(Usage: orvane-tiles convert PATH... [OPTIONS]
       orvane-tiles convert REQUEST

Converts each input as the application does. Every path is inspected first;
its kind comes from there. A rejected or missing input is reported and
skipped; a Cloud-Optimized GeoTIFF or a .3tz archive is ready as it is and is
skipped unless --to is given.

Options:
  -t, --to cog|pmtiles|mbtiles|3tz
                        the output format (default: the input's first offer:
                        COG for rasters, PMTiles for tile packages and
                        MBTiles and vector data, .3tz for 3D Tiles and point
                        clouds; tile packages also offer MBTiles); an input
                        that does not offer it fails
  --reproject           COG outputs are reprojected to Web Mercator
  --web-aligned         COG outputs are reprojected onto the web map's tile
                        grid, at the zoom level nearest to the raster's
                        resolution (a note names it)
  --merge NAME          all the inputs, GeoTIFF rasters of one band layout,
                        become one mosaic: NAME.tif (COG, the default) or
                        NAME.pmtiles (--to pmtiles); where they overlap, the
                        later input wins; an input in another coordinate
                        system is warped onto the first one's; an input
                        with other bands or another data type is refused
                        by name
  -o, --out DIR         where outputs go (default: beside each input); made
                        with its parents if it does not exist
  --min-zoom N          PMTiles and MBTiles outputs start at zoom level N
                        (0 to 24; default: the input's own lowest level)
  --max-zoom N          and end at level N; a tile package or MBTiles file
                        keeps only its own levels in the range, a raster's
                        levels above its own are enlarged (a note says so)
  --crs EPSG:n          the coordinate system of inputs that have none (a
                        raster with a geotransform only, a point cloud,
                        vector data without a .prj); the files
                        themselves are not changed; a note says when an
                        input has its own
  --layer NAME          vector data: write only this layer (repeat for more);
                        default: every layer
  --tile-format webp|png|jpeg
                        raster PMTiles: the tiles' encoding (default webp);
                        JPEG has no transparency: the area without data is
                        white
  --quality Q           WebP and JPEG tiles' quality, 1 to 100 (default 75)
  --lossless            raster PMTiles: WebP tiles without loss (larger; the
                        pixels of PNG tiles)
  --tile-size 256|512   raster PMTiles: tiles of 256 (default) or 512 pixels
  --resampling R        raster PMTiles: nearest, bilinear (default), cubic,
                        lanczos or average for the reprojection; rasters
                        with a colour table always take the nearest pixel
  --force               replace outputs that exist; without it an input
                        whose output exists fails and the file is kept
  -j, --jobs N          convert up to N inputs at once (default 1)
  -q, --quiet           only failures and the count
  -v, --verbose         the engines' own text of each failure as well
  --json                JSON lines for programs, all on standard output:
                        every progress event {"id", "fraction", "stage"}
                        (none with --quiet) and, per input, one object
                        {"id", "inputPath", "status", ...} where status is
                        "done" (with "outputPath", "outputBytes", "seconds",
                        and "note" when something was left out),
                        "ready" (with "message"), "failed" or "cancelled"
                        (with "error", and "detail" when the engine said
                        more), and "notes" when there are any

Progress, results and the table go to standard output; each failure and
note is also a line on standard error starting "orvane-tiles: " and the
input's path. On a terminal each running conversion shows a progress bar,
and a table sums up at the end. Without a terminal each stage change is one
line, and each finished input one line with its output, size and time.

REQUEST is one conversion request as JSON text, as the application's window
sends it: an object
  {"id": "job-1", "inputPath": "/data/dem.tif", "kind": "geotiff",
   "outputFormat": "cog", "outputDir": "/data/out", "reproject": false}
with, optionally, "minZoom" and "maxZoom" (0 to 24, or null) and "assignCrs"
("EPSG:n", or null) and "rasterTiles" ({"format", "quality", "lossless",
"tileSize", "resampling"}, each optional) and "merge" ({"name", "members"}:
the members, GeoTIFF paths, merged into one output "name", inputPath the
first of them); or the six values as an array in that order, or "-" to read
it from standard input. A lone argument is read as a request only when it is
"-" or a JSON object or array and no file or folder has that name. Each
progress event is printed as one JSON line and the result
{"outputPath", "outputBytes"} as the last line; a failure goes to standard
error. A request replaces an output that exists, as the window does once its
user has agreed.

Exit status: 0 when every input converted or was ready; 1 when any failed
(a rejected or missing input, or one whose output exists, counts as failed)
or the --out folder could not be made; 2 for a malformed command line or
request, contradictory options included (--min-zoom above --max-zoom); 130
when cancelled by SIGINT or SIGTERM, which stops every running conversion
and leaves nothing of them behind.
)";

constexpr std::string_view kProgramHelp = R"(
Commands:
  inspect   describe files and folders as the job cards do
  convert   convert GeoTIFFs, MBTiles, tile packages, 3D Tiles, point
            clouds and vector data to COG, PMTiles or .3tz

`orvane-tiles COMMAND --help` tells more; `orvane-tiles --version` gives the
version of the tool and of each engine. Engines are taken from the
application's resource folder, <prefix>/share/orvane-tile-converter beside
the folder of this program.
)";

}  // namespace

std::string_view help_text(std::string_view topic) {
    if (topic == "inspect") return kInspectHelp;
    if (topic == "convert") return kConvertHelp;
    static const std::string program = std::string(kSynopsis) + std::string(kProgramHelp);
    return program;
}

}  // namespace orvane::cli
