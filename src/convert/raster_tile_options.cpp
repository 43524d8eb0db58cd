#include "convert/raster_tile_options.hpp"

#include <array>
#include <string>

namespace orvane {

bool is_tile_format(std::string_view format) {
    return format == "webp" || format == "png" || format == "jpeg";
}

bool is_tile_resampling(std::string_view resampling) {
    constexpr std::array<std::string_view, 5> kMethods{"nearest", "bilinear", "cubic", "lanczos",
                                                       "average"};
    for (std::string_view m : kMethods) {
        if (m == resampling) return true;
    }
    return false;
}

bool is_tile_size(int size) { return size == 256 || size == 512; }

std::string raster_tile_options_fault(const RasterTileOptions& o) {
    if (!is_tile_format(o.format)) return "the tile format must be webp, png or jpeg.";
    if (!is_tile_size(o.tileSize)) return "the tile size must be 256 or 512 pixels.";
    if (!is_tile_resampling(o.resampling)) {
        return "the resampling must be nearest, bilinear, cubic, lanczos or average.";
    }
    if (o.quality && (*o.quality < 1 || *o.quality > 100)) return "the quality must be 1 to 100.";
    if (o.quality && o.format == "png") return "PNG tiles have no quality setting: they are lossless.";
    if (o.lossless && o.format != "webp") return "only WebP tiles can be made lossless (PNG tiles always are).";
    if (o.lossless && o.quality) return "lossless WebP tiles have no quality setting.";
    return {};
}

}  // namespace orvane
