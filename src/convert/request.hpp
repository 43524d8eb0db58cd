#pragma once
// The records that cross the bridge for conversions: what convert_file is
// asked to do and what it answers.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "convert/raster_tile_options.hpp"

namespace orvane {

// Several rasters converted as one mosaic, later members over earlier ones:
// the output is `name` with the format's extension.
struct MergeRequest {
    std::string name;
    std::vector<std::string> members;

    bool operator==(const MergeRequest&) const = default;
};

// The single argument `req` of convert_file.
struct ConvertRequest {
    std::string id;
    std::string inputPath;
    std::string kind;
    std::string outputFormat;
    std::string outputDir;
    bool reproject = false;
    // Optional: the zoom levels to write (nothing: the input's own range) and
    // the coordinate system given to an input that has none, as "EPSG:n".
    std::optional<int> minZoom{};
    std::optional<int> maxZoom{};
    std::optional<std::string> assignCrs{};
    // Vector data: the layers to write, by name (nothing: every layer).
    std::optional<std::vector<std::string>> layers{};
    // How a raster's PMTiles tiles are made.
    RasterTileOptions rasterTiles{};
    // A reprojected COG on the web map's tile grid (its tiles are map tiles
    // of one zoom level), not only in Web Mercator.
    bool webAligned = false;
    // Optional: when the output exists, write the new one beside it with
    // " (2)" (the next free number) before its extension instead of replacing it.
    bool keepBoth = false;
    // A merge: `inputPath` is its first member.
    std::optional<MergeRequest> merge{};
};

// The highest zoom level a request may name.
inline constexpr int kMaxRequestZoom = 24;

// The answer of convert_file.
struct ConvertResult {
    std::string outputPath;
    std::uint64_t outputBytes = 0;
    // A sentence about the input the conversion had to leave out or mend
    // ("3 damaged tiles were left out."), or "".
    std::string note = {};
};

// {"outputPath", "outputBytes"} in that order, then "note" when there is one.
nlohmann::ordered_json to_json(const ConvertResult& result);

// A failed conversion as the user is told it: the sentence about their file
// first, and behind it the text the engine, the library or the system gave
// as it came ("" when the sentence is that text itself).
struct Failure {
    std::string message;
    std::string detail;

    bool operator==(const Failure&) const = default;
};

// The command's error text for a failure: the sentence, then, when it says
// more than the sentence, a line break and the detail. The sentence is one line, so the first
// line of an error text is always what to show first.
std::string failure_text(const Failure& failure);
// The reverse: the first line is the message, the rest the detail.
Failure failure_of_text(std::string_view text);

}  // namespace orvane
