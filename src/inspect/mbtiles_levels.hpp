#pragma once
// How many tiles an MBTiles file holds at each zoom and how many bytes they
// take. The counts come from the tiles' index; the bytes of a zoom with many
// tiles from a sample spread over its columns, scaled up to the zoom's count,
// so a file of any size is tallied in about the same time.

#include <expected>
#include <string>
#include <vector>

#include "inspect/inspect_result.hpp"

namespace orvane {

inline constexpr int kMbtilesSampleRuns = 8;      // places along a zoom's columns
inline constexpr int kMbtilesSampleRunTiles = 32; // tiles read at each place

// One entry per zoom, lowest first; SQLite's error text on failure.
std::expected<std::vector<TileLevel>, std::string> mbtiles_levels(const std::string& path);

}  // namespace orvane
