#include "inspect/tileset_inspect.hpp"

#include "inspect/group_thousands.hpp"
#include "inspect/location_text.hpp"
#include "tilesets/discover.hpp"

namespace orvane {

namespace {

constexpr std::string_view kUnplacedNote =
    "This tileset isn't placed on the globe (its root has no transform to Earth-centred "
    "coordinates), so it won't show up in the right place in Orvane. Re-export it "
    "georeferenced if you can.";

std::string tileset_detail(const TilesetFacts& facts) {
    std::string detail = group_thousands(facts.file_count) + " files";
    if (!facts.version.empty()) detail += " \u00B7 3D Tiles " + facts.version;
    return detail;
}

}  // namespace

std::expected<TilesetFacts, std::string> describe_tileset(const std::string& path) {
    auto info = tilesets::discover(path);
    if (!info) return std::unexpected(info.error());
    TilesetFacts facts;
    facts.kind = info->kind;
    if (info->location) facts.location = LonLat{info->location->longitude, info->location->latitude};
    facts.version = info->version;
    facts.file_count = info->file_count;
    facts.total_bytes = info->total_bytes;
    return facts;
}

InspectResult tileset_result(const std::expected<TilesetFacts, std::string>& facts,
                             const std::string& provisional_kind, std::uint64_t size_bytes,
                             bool is_directory) {
    if (!facts) {
        return result_of_kind(provisional_kind, size_bytes, invalid("unsupported", facts.error()));
    }
    const bool use_total = size_bytes == 0 || is_directory;
    InspectResult result =
        result_of_kind(facts->kind, use_total ? facts->total_bytes : size_bytes, ok());
    result.outputs = {"3tz"};
    if (facts->location) {
        result.crsName = earth_centred_location(facts->location->latitude, facts->location->longitude);
        result.epsg = 4978;
    } else {
        result.crsName = "Local coordinates";
        result.note = kUnplacedNote;
    }
    result.detail = tileset_detail(*facts);
    return result;
}

InspectResult inspect_tileset(const std::string& path, const std::string& provisional_kind,
                              std::uint64_t size_bytes, bool is_directory) {
    return tileset_result(describe_tileset(path), provisional_kind, size_bytes, is_directory);
}

}  // namespace orvane
