#pragma once
// How a raster's PMTiles tiles are made: their encoding, its quality, their
// size in pixels and the resampling of the reprojection.

#include <optional>
#include <string>
#include <string_view>

namespace orvane {

struct RasterTileOptions {
    std::string format = "webp";  // "webp", "png" or "jpeg"
    std::optional<int> quality{};  // 1 to 100 for WebP and JPEG; nothing: GDAL's own (75)
    int tileSize = 256;            // 256 or 512
    std::string resampling = "bilinear";  // nearest, bilinear, cubic, lanczos, average
    bool lossless = false;         // WebP tiles without loss

    bool operator==(const RasterTileOptions&) const = default;
};

bool is_tile_format(std::string_view format);
bool is_tile_resampling(std::string_view resampling);
bool is_tile_size(int size);

// Whether `options` can be made: a sentence saying why not, or "".
std::string raster_tile_options_fault(const RasterTileOptions& options);

}  // namespace orvane
