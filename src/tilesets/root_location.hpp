#pragma once

#include <nlohmann/json.hpp>
#include <optional>

#include "tilesets/tileset_info.hpp"

namespace orvane::tilesets {

// Where the root tile lies on the globe, from its bounding volume (region,
// or box or sphere centre moved by the root transform and taken as an
// Earth-centred position when it lies 6,000 to 7,000 km from the centre).
// None for a local frame or an unusable volume.
std::optional<LonLat> root_location(const nlohmann::json& root);

// The area the same volume covers: a region's own edges, or the ground under
// the corners of the box (or of the cube around the sphere) after the root
// transform. None where root_location has no place, and for a region that
// lies outside the globe's range.
std::optional<LonLatBounds> root_footprint(const nlohmann::json& root);

}  // namespace orvane::tilesets
