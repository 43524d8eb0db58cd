#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "tile_packages/scheme.hpp"

namespace orvane::tile_packages {

// Whether the cache maps one to one onto Web Mercator web tiles: compact
// storage (V1 or V2), 256 px tiles, a Web Mercator reference, the standard
// origin, and at every level a resolution within 1 % of a web zoom's, which
// is then the level's zoom. Answers the zoom range, or the first check that
// fails as a sentence about "this .tpk" (or the `noun` given).
std::expected<LevelRange, std::string> validate(const Scheme& scheme, std::string_view noun = ".tpk");

// The web zoom (0 to 30) whose 256 px resolution is within 1 % of
// `resolution`, if there is one.
std::optional<std::uint32_t> web_zoom_of(double resolution);

}  // namespace orvane::tile_packages
