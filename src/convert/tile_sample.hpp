#pragma once
// A quick measure of what a raster's tiles will weigh, for the job card's
// size estimate: a few tiles of the raster's highest zoom level, spread over
// its extent, rendered with the pyramid's own warp and tile encoder; and a
// small window of its pixels written as a COG with the COG chain's options.
// Everything is written in a work folder of its own, removed afterwards.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "base/app_handle.hpp"
#include "convert/raster_tile_options.hpp"

namespace orvane {

struct TileSampleRequest {
    std::string input;                    // the raster's path
    std::optional<std::string> source_crs;  // for a raster without a coordinate system
    RasterTileOptions tiles{};           // rendered in 256-pixel tiles whatever their size
    std::filesystem::path work_dir{};    // where the work folder is made; empty: the system's temporary folder
};

struct TileSample {
    int zoom = 0;                 // the raster's highest level in 256-pixel tiles
    long long tiles = 0;          // tiles covering the raster at that level
    int sampled = 0;              // tiles rendered
    int filled = 0;               // of those, tiles with data (the others are not written)
    double mean_tile_bytes = 0;   // the mean encoded size of the filled ones
    RasterTileOptions encoded{};  // how they were encoded (lossless WebP is measured as PNG)
    long long width = 0, height = 0;  // the raster's own pixels
    long long window_pixels = 0;      // a window of them written as a COG
    long long window_bytes = 0;
    long long overview_pixels = 0;    // a window at half their resolution (none
    long long overview_bytes = 0;     // when the COG has no overviews)
};

inline constexpr int kSampledTiles = 4;
inline constexpr int kCogWindow = 512;

std::expected<TileSample, std::string> sample_tiles(const AppHandle& app, const TileSampleRequest& request);

}  // namespace orvane
