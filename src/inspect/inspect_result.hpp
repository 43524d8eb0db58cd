#pragma once
// The answer of inspect_path: what kind of input a path is, whether it can be
// converted, and what the job card shows about it.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace orvane {

// Whether an input can be converted. Codes: "ok", "unsupported", "no_crs",
// "not_georeferenced"; a rejection carries a sentence for the user.
struct Validation {
    std::string code;
    std::string message;
    // The engine's or the library's own text behind the sentence, when the
    // sentence was made from one; "" otherwise.
    std::string detail = {};

    bool operator==(const Validation&) const = default;
};

// Shown by test failures: the code, the message and the detail.
void PrintTo(const Validation& validation, std::ostream* os);

Validation ok();
Validation invalid(std::string code, std::string message);

// One layer of vector data as the card lists it.
struct LayerSummary {
    std::string name;
    std::string geometryType;
    std::optional<std::uint64_t> featureCount;  // nothing when unknown without a full read
    bool featureCountEstimated = false;         // featureCount is an estimate ("about")

    bool operator==(const LayerSummary&) const = default;
};

// The tiles a tile package or MBTiles file holds at one zoom, and their bytes.
struct TileLevel {
    std::uint32_t zoom = 0;
    std::uint64_t tiles = 0;
    std::uint64_t bytes = 0;

    bool operator==(const TileLevel&) const = default;
};

struct InspectResult {
    std::string kind;
    Validation validation;
    std::optional<std::uint32_t> nativeMaxZoom;
    std::uint32_t minZoomFloor = 0;
    std::optional<std::uint32_t> epsg;
    std::string crsName;
    std::vector<std::string> outputs;
    std::uint64_t sizeBytes = 0;
    bool dataRaster = false;
    std::string bandSummary;
    std::string detail;
    std::string note;
    std::vector<LayerSummary> layers = {};  // vector data only
    // Rasters: the bytes of the full-resolution pixels as a lossless store
    // holds them (raster_bytes.hpp).
    std::optional<std::uint64_t> rasterBytes = {};
    // Tile packages and MBTiles: the tiles of each zoom, lowest first.
    std::vector<TileLevel> tileLevels = {};
    // The coordinate system ("EPSG:n") the file is read in that is not its
    // own: the one the user assigned, or the one of the .prj beside it.
    std::optional<std::string> assignedCrs = {};
};

// {"code", "message"} in that order, then "detail" when there is one.
nlohmann::ordered_json to_json(const Validation& validation);
// All sixteen keys, always present, in field order; absent values are null,
// "layers" and "tileLevels" empty arrays where they do not apply.
nlohmann::ordered_json to_json(const InspectResult& result);

// A result of the given kind and size with every other field at its default
// and the given verdict.
InspectResult result_of_kind(std::string kind, std::uint64_t size_bytes, Validation validation);

}  // namespace orvane
