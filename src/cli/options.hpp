#pragma once
// The command line of orvane-tiles, read into one of its commands. Reading
// touches the file system only to tell a lone JSON argument from a file of
// that name; a mistake, contradictory options included, is one sentence for
// the usage error (exit status 2).

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "convert/raster_tile_options.hpp"

namespace orvane::cli {

// `orvane-tiles --help`, or `orvane-tiles COMMAND --help`.
struct HelpCommand {
    std::string topic;  // "", "inspect" or "convert"
};

struct InspectCommand {
    std::vector<std::string> paths;
    bool json = false;
    bool sample = false;  // --sample: a raster's sampled tiles too ("tileSample")
};

// `orvane-tiles --version`.
struct VersionCommand {};

// `convert REQUEST` or `convert -`: one conversion request as JSON text.
struct RequestCommand {
    std::string request;
};

struct BatchCommand {
    std::vector<std::string> paths;
    std::optional<std::string> to;  // "cog", "pmtiles", "mbtiles" or "3tz"
    bool reproject = false;
    bool web_aligned = false;        // --web-aligned: reprojected onto the map tiles' grid
    std::optional<std::string> out;
    std::size_t jobs = 1;
    bool json = false;
    std::optional<int> min_zoom;     // --min-zoom: PMTiles outputs' lowest level
    std::optional<int> max_zoom;     // --max-zoom: and highest
    std::optional<std::string> crs;  // --crs: "EPSG:n" for inputs without a coordinate system
    std::vector<std::string> layers;  // --layer, repeated: the vector layers to write (none: all)
    RasterTileOptions tiles;         // --tile-format, --quality, --lossless, --tile-size, --resampling
    std::optional<std::string> tile_option;  // the first of those given, for the usage errors
    std::optional<std::string> merge;  // --merge NAME: every raster input into one output NAME
    bool force = false;              // --force: replace outputs that exist
    bool quiet = false;              // -q: only failures and the count
    bool verbose = false;            // -v: the engines' own text of each failure too
};

using Command =
    std::variant<HelpCommand, VersionCommand, InspectCommand, RequestCommand, BatchCommand>;

// argv without the program name.
std::expected<Command, std::string> parse_command_line(const std::vector<std::string>& args);

// Whether the lone argument of convert is the request form: "-", or JSON
// text of an object or an array that names no file or folder (so that a file
// named "[draft] site.tif" or "{x}.tif" is a path).
bool is_request_text(const std::string& argument);


}  // namespace orvane::cli
