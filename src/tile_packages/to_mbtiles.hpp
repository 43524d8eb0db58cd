#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <string>

namespace orvane::tile_packages {

// Copies every tile of a .tpk into a new MBTiles database at `output`,
// replacing any file there (only once the package has been found usable).
// `progress` gets 0.7 x (bundles done / bundles) after each bundle;
// `cancelled` is asked before each bundle. Answers the number of tiles
// written. After a failure the output's content is undefined: the caller
// removes it.
std::expected<std::uint64_t, std::string> to_mbtiles(const std::string& input,
                                                     const std::filesystem::path& output,
                                                     const std::function<void(double)>& progress,
                                                     const std::function<bool()>& cancelled);

}  // namespace orvane::tile_packages
