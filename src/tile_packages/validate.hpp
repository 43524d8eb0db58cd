#pragma once

#include <expected>
#include <string>

#include "tile_packages/scheme.hpp"

namespace orvane::tile_packages {

// Whether the cache maps one to one onto Web Mercator web tiles (cache level
// = zoom level): classic compact storage, 256 px tiles, a Web Mercator
// reference, the standard origin and the standard resolution at every level.
// Answers the level range, or the first check that fails as a sentence.
std::expected<LevelRange, std::string> validate(const Scheme& scheme);

}  // namespace orvane::tile_packages
