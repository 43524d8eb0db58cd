#pragma once
// How many tiles a package holds at each web zoom and how many bytes they
// take, from the bundles' indexes alone: no tile is read. At most
// `bundles_per_zoom` bundles of a zoom are looked at, spread over its
// bundles, and the figures are scaled up to all of them, so a package of any
// size is tallied in about the same time.
//
// A V2 index names each tile's length. A V1 index names only where each tile
// starts; tiles lie one after another, each behind its 4-byte length, so a
// tile's length is the distance to the next start (or to the bundle's end)
// less those 4 bytes.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "tile_packages/load_package.hpp"

namespace orvane::tile_packages {

struct LevelTally {
    std::uint32_t zoom = 0;
    std::uint64_t tiles = 0;
    std::uint64_t bytes = 0;

    bool operator==(const LevelTally&) const = default;
};

inline constexpr std::size_t kTalliedBundlesPerZoom = 24;

// One entry per web zoom that holds a tile, lowest first.
std::expected<std::vector<LevelTally>, std::string> tally_levels(
    const Package& package, std::size_t bundles_per_zoom = kTalliedBundlesPerZoom);

}  // namespace orvane::tile_packages
