#pragma once
// What the tiles of a read package are described by, as rows of name and
// value: the MBTiles metadata table's rows, and the archive metadata made
// from them.

#include <string>
#include <utility>
#include <vector>

#include "tile_packages/load_package.hpp"
#include "tile_packages/read_tiles.hpp"

namespace orvane::tile_packages {

using MetadataRows = std::vector<std::pair<std::string, std::string>>;

// name, format, type, version, minzoom, maxzoom, bounds and center.
MetadataRows package_metadata(const std::string& input, const Package& package, const ReadReport& report);

}  // namespace orvane::tile_packages
