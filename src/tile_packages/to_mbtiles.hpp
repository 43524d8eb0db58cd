#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "base/tile_grid.hpp"
#include "tile_packages/read_tiles.hpp"

namespace orvane::tile_packages {

// Copies every tile of a .tpk or .tpkx into a new MBTiles database at
// `output`, replacing any file there (only once the package has been found
// usable); with `keep`, only the tiles of those levels, and the metadata's
// zooms are theirs. `progress` gets 0.7 x (bundles done / bundles) after each
// bundle; `cancelled` is asked before each bundle and while one is read.
// Answers what was read. After a failure the output's content is undefined:
// the caller removes it.
std::expected<ReadReport, std::string> to_mbtiles(const std::string& input,
                                                  const std::filesystem::path& output,
                                                  const std::function<void(double)>& progress,
                                                  const std::function<bool()>& cancelled,
                                                  const std::optional<ZoomSpan>& keep = std::nullopt);

// The sentence a conversion's result carries about what was read: damaged
// tiles left out, image types mixed, bundles overlapping; "" when there is
// nothing to say.
std::string read_note(const ReadReport& report);

}  // namespace orvane::tile_packages
