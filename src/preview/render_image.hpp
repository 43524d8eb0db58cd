#pragma once
// A raster as one picture for the map: warped to Web Mercator at 512 pixels
// across (gdalwarp picks the overview nearest that size) as a PNG with an
// alpha band, made in a private temporary folder that is removed before this
// returns. A large raster without overviews (its file, or its pixels once
// decoded, over kLargestWithoutOverviews) is not read: only its bounds are
// answered.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "base/app_handle.hpp"
#include "preview/footprint.hpp"

namespace orvane::preview {

// Rasters larger than this, on disk or decoded, are drawn only when they
// have overviews.
inline constexpr std::uint64_t kLargestWithoutOverviews = 256ull << 20;

struct RenderedImage {
    std::string png;  // empty when only the bounds are known
    Bounds bounds;
};

// `assign_crs` ("EPSG:n") places a raster that has no coordinate system of its own.
std::expected<RenderedImage, std::string> render_image(const AppHandle& app, const std::string& path,
                                                        std::uint64_t size_bytes,
                                                        const std::optional<std::string>& assign_crs = std::nullopt);

}  // namespace orvane::preview
