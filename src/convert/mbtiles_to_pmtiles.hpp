#pragma once
// Packs an MBTiles file into a PMTiles archive with our own writer: several
// readers, each with its own connection, take columns of one zoom level at a
// time and hand the tiles (rows flipped to count from the north) to the
// writer, which places them. Levels outside `keep` are never read.

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "base/tile_grid.hpp"

namespace orvane {

struct PackProgress {
    // Fractions of the whole packing: reading, then writing the archive.
    std::function<void(double)> report;
    std::function<bool()> cancelled;
};

// Writes `target` (complete and synced, or not at all); the runs of tile
// data go to `work`. Fails with one sentence about `source` (the user's file
// the MBTiles came from, as messages name it), SQLite's or the system's text
// behind it, or "cancelled".
std::expected<void, std::string> mbtiles_to_pmtiles(const std::filesystem::path& mbtiles,
                                                    const std::string& source,
                                                    const std::filesystem::path& target,
                                                    const std::filesystem::path& work,
                                                    const std::optional<ZoomSpan>& keep,
                                                    const PackProgress& progress);

// The share of the packing's progress that reading takes.
inline constexpr double kReadingShare = 0.75;

}  // namespace orvane
