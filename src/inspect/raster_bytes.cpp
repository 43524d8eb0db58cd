#include "inspect/raster_bytes.hpp"

#include <algorithm>
#include <array>
#include <string>
#include <utility>

#include "base/ascii_case.hpp"
#include "base/json_lookup.hpp"

namespace orvane {

namespace {

std::optional<std::uint64_t> pixel_count(const nlohmann::json& size) {
    if (!size.is_array() || size.size() != 2 || !size[0].is_number_integer() || !size[1].is_number_integer()) {
        return std::nullopt;
    }
    const std::int64_t width = size[0].get<std::int64_t>(), height = size[1].get<std::int64_t>();
    if (width <= 0 || height <= 0) return std::nullopt;
    return static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
}

bool lossy(const nlohmann::json& gdalinfo) {
    const std::string compression = json_string_at(gdalinfo, {"metadata", "IMAGE_STRUCTURE", "COMPRESSION"});
    constexpr std::array<std::string_view, 4> kLossy = {"JPEG", "WEBP", "JXL", "YCbCr JPEG"};
    return std::ranges::any_of(kLossy, [&](std::string_view name) { return equals_ascii_nocase(compression, name); });
}

}  // namespace

unsigned sample_bytes(std::string_view type) {
    static constexpr std::array<std::pair<std::string_view, unsigned>, 14> kTypes = {{
        {"Byte", 1}, {"Int8", 1}, {"UInt16", 2}, {"Int16", 2}, {"Float16", 2}, {"UInt32", 4}, {"Int32", 4},
        {"Float32", 4}, {"UInt64", 8}, {"Int64", 8}, {"Float64", 8}, {"CInt16", 4}, {"CInt32", 8},
        {"CFloat32", 8},
    }};
    if (type == "CFloat64") return 16;
    for (const auto& [name, bytes] : kTypes) {
        if (name == type) return bytes;
    }
    return 0;
}

std::optional<std::uint64_t> raster_bytes(const nlohmann::json& gdalinfo, std::uint64_t file_size) {
    const nlohmann::json* size = json_at(gdalinfo, {"size"});
    const nlohmann::json* bands = json_at(gdalinfo, {"bands"});
    if (size == nullptr || bands == nullptr || !bands->is_array() || bands->empty()) return std::nullopt;
    const std::optional<std::uint64_t> pixels = pixel_count(*size);
    if (!pixels || *pixels == 0) return std::nullopt;
    std::uint64_t per_pixel = 0;
    for (const nlohmann::json& band : *bands) {
        const unsigned bytes = sample_bytes(json_string_at(band, {"type"}));
        if (bytes == 0) return std::nullopt;
        per_pixel += bytes;
    }
    const std::uint64_t uncompressed = *pixels * per_pixel;
    if (lossy(gdalinfo)) return uncompressed;
    // Overviews are counted on the first band; the others have the same.
    std::uint64_t all_pixels = *pixels;
    if (const nlohmann::json* overviews = json_at((*bands)[0], {"overviews"}); overviews && overviews->is_array()) {
        for (const nlohmann::json& overview : *overviews) {
            if (const nlohmann::json* ovr_size = json_at(overview, {"size"})) all_pixels += pixel_count(*ovr_size).value_or(0);
        }
    }
    const auto share = static_cast<std::uint64_t>(static_cast<double>(file_size) * static_cast<double>(*pixels) /
                                                  static_cast<double>(all_pixels));
    return std::min(share, uncompressed);
}

}  // namespace orvane
