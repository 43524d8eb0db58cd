#pragma once
// 3D Tiles inspection for the job card: a folder, .zip, .3tz or tileset
// .json described by the tileset inspector, placed on the globe or not.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "base/lon_lat.hpp"
#include "inspect/inspect_result.hpp"

namespace orvane {

// What the tileset inspector reports of an accepted tileset.
struct TilesetFacts {
    std::string kind;  // "tileset", "tileset-zip" or "3tz"
    std::optional<LonLat> location;  // only when the root is placed on the Earth
    std::string version;             // the asset version, "" when none
    std::uint64_t file_count = 0;
    std::uint64_t total_bytes = 0;
};

// Describes the tileset at the path, or says why it is not one.
std::expected<TilesetFacts, std::string> describe_tileset(const std::string& path);

// `provisional_kind` is the kind decided from the path alone; `size_bytes`
// the measured size, replaced by the tileset's own total for a folder or
// when it is 0.
InspectResult tileset_result(const std::expected<TilesetFacts, std::string>& facts,
                             const std::string& provisional_kind, std::uint64_t size_bytes,
                             bool is_directory);

InspectResult inspect_tileset(const std::string& path, const std::string& provisional_kind,
                              std::uint64_t size_bytes, bool is_directory);

}  // namespace orvane
