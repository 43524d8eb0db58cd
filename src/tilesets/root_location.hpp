#pragma once

#include <nlohmann/json.hpp>
#include <optional>

#include "tilesets/tileset_info.hpp"

namespace orvane::tiles3d {

// Where the root tile lies on the globe, from its bounding volume (region,
// or box or sphere centre moved by the root transform and taken as an
// Earth-centred position when it lies 6,000 to 7,000 km from the centre).
// None for a local frame or an unusable volume.
std::optional<LonLat> root_location(const nlohmann::json& root);

}  // namespace orvane::tiles3d
