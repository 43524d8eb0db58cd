#include "tile_packages/validate.hpp"

#include <algorithm>
#include <cmath>
#include <ranges>
#include <string>

namespace orvane::tile_packages {

namespace {

constexpr double kHalfWorld = 20037508.342789244;          // Web Mercator, metres
constexpr double kLevel0Resolution = 156543.03392804097;  // 2 * kHalfWorld / 256
// Real bundles hold 128 x 128 tiles; the index of a larger one (8 bytes a
// tile) would soon outweigh the tiles.
constexpr std::uint32_t kLargestPacket = 1024;

// A deviation passes only when it is a finite number within the tolerance: a
// NaN or infinite value (from the configuration or from a level too high for
// 2^level) fails rather than slipping through a comparison that is false.
bool within(double deviation, double tolerance) {
    return std::isfinite(deviation) && deviation <= tolerance;
}

std::string storage_format_message(const std::string& format, const std::string& self) {
    const std::string what = format.empty() ? "an unknown" : "the \u201C" + format + "\u201D";
    return self + " uses " + what +
           " storage format, not a compact cache (V1 or V2) this tool reads. Re-export it as a "
           "compact cache from ArcGIS Pro.";
}

bool standard_origin(const Scheme& scheme) {
    return within(std::abs(scheme.origin_x + kHalfWorld), 1.0) &&
           within(std::abs(scheme.origin_y - kHalfWorld), 1.0);
}

}  // namespace

std::optional<std::uint32_t> web_zoom_of(double resolution) {
    if (!std::isfinite(resolution) || resolution <= 0.0) return std::nullopt;
    const double nearest = std::round(std::log2(kLevel0Resolution / resolution));
    if (!(nearest >= 0.0 && nearest <= 30.0)) return std::nullopt;
    const double expected = kLevel0Resolution / std::exp2(nearest);
    if (!within(std::abs(resolution - expected) / expected, 0.01)) return std::nullopt;
    return static_cast<std::uint32_t>(nearest);
}

std::expected<LevelRange, std::string> validate(const Scheme& scheme, std::string_view noun) {
    const std::string self = "this " + std::string(noun);
    const std::string config = noun == ".tpk" ? "no LODInfo in conf.xml" : "no lods in root.json";
    if (scheme.lods.empty()) {
        return std::unexpected(self + " has no cache levels (" + config + ").");
    }
    if (!scheme.compact && !scheme.compact_v2) {
        return std::unexpected(storage_format_message(scheme.storage_format, self));
    }
    if (scheme.compact_v2 && (scheme.packet_size == 0 || scheme.packet_size > kLargestPacket)) {
        return std::unexpected(self + " declares bundles of " + std::to_string(scheme.packet_size) +
            " x " + std::to_string(scheme.packet_size) + " tiles; this tool reads bundles of at most " +
            std::to_string(kLargestPacket) + " x " + std::to_string(kLargestPacket) + ".");
    }
    if (scheme.tile_cols != 256) {
        return std::unexpected(self + " uses " + std::to_string(scheme.tile_cols) +
            "px tiles; only standard 256px caches are supported.");
    }
    if (scheme.wkid != 3857 && scheme.wkid != 102100 && scheme.wkid != 102113) {
        return std::unexpected(self + " isn't in Web Mercator (spatial reference WKID " +
            std::to_string(scheme.wkid) +
            "). Orvane tiles are Web Mercator; re-project the cache in ArcGIS Pro first.");
    }
    if (!standard_origin(scheme)) {
        return std::unexpected(
            self + " uses a non-standard tile origin (not the Web Mercator top-left); its levels "
            "can't be mapped to standard web tiles.");
    }
    LevelRange range;
    for (const Lod& lod : scheme.lods) {
        const std::optional<std::uint32_t> zoom = web_zoom_of(lod.resolution);
        if (!zoom) {
            // Re-exporting as .tpkx is no way out for a .tpkx.
            const char* advice = noun == ".tpk" ? " Re-export as .tpkx from ArcGIS Pro." : "";
            return std::unexpected(self + " uses a non-standard tiling scheme (level " +
                std::to_string(lod.level) + " resolution doesn't match the standard web map scale)." +
                advice);
        }
        range.zoom_of_level[lod.level] = *zoom;
    }
    const auto [lowest, highest] = std::ranges::minmax(range.zoom_of_level | std::views::values);
    range.lowest = lowest;
    range.highest = highest;
    return range;
}

}  // namespace orvane::tile_packages
