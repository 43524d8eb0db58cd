#pragma once
// The tiling scheme of a .tpkx from its root.json: tileInfo (rows, cols,
// origin, spatialReference, lods) and storageInfo (storageFormat,
// packetSize). Only the levels from minLOD to maxLOD, when the document
// names them, are the package's own.

#include <expected>
#include <string>
#include <string_view>

#include "tile_packages/scheme.hpp"

namespace orvane::tile_packages {

// A value of the wrong type counts as missing, as in parse_conf; text that
// is not JSON gives "root.json parse error: ...".
std::expected<Scheme, std::string> parse_root_json(std::string_view text);

}  // namespace orvane::tile_packages
