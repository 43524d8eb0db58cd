#include "tile_packages/validate.hpp"

#include <algorithm>
#include <cmath>
#include <string>

namespace orvane::tile_packages {

namespace {

constexpr double kHalfWorld = 20037508.342789244;          // Web Mercator, metres
constexpr double kLevel0Resolution = 156543.03392804097;  // 2 * kHalfWorld / 256

// A deviation passes only when it is a finite number within the tolerance: a
// NaN or infinite value (from the configuration or from a level too high for
// 2^level) fails rather than slipping through a comparison that is false.
bool within(double deviation, double tolerance) {
    return std::isfinite(deviation) && deviation <= tolerance;
}

std::string storage_format_message(const std::string& format) {
    const std::string what = format.empty() ? "an unknown" : "the \u201C" + format + "\u201D";
    return "this .tpk uses " + what +
           " storage format, not the classic Compact (V1) cache this tool reads. Re-export it as "
           ".tpkx from ArcGIS Pro.";
}

bool standard_origin(const Scheme& scheme) {
    return within(std::abs(scheme.origin_x + kHalfWorld), 1.0) &&
           within(std::abs(scheme.origin_y - kHalfWorld), 1.0);
}

bool standard_resolution(const Lod& lod) {
    const double expected = kLevel0Resolution / std::exp2(static_cast<double>(lod.level));
    return within(std::abs(lod.resolution - expected) / expected, 0.01);
}

}  // namespace

std::expected<LevelRange, std::string> validate(const Scheme& scheme) {
    if (scheme.lods.empty()) {
        return std::unexpected("this .tpk has no cache levels (no LODInfo in conf.xml).");
    }
    if (!scheme.compact) return std::unexpected(storage_format_message(scheme.storage_format));
    if (scheme.tile_cols != 256) {
        return std::unexpected("this .tpk uses " + std::to_string(scheme.tile_cols) +
            "px tiles; only standard 256px caches are supported.");
    }
    if (scheme.wkid != 3857 && scheme.wkid != 102100 && scheme.wkid != 102113) {
        return std::unexpected("this .tpk isn't in Web Mercator (spatial reference WKID " +
            std::to_string(scheme.wkid) +
            "). Orvane tiles are Web Mercator; re-project the cache in ArcGIS Pro first.");
    }
    if (!standard_origin(scheme)) {
        return std::unexpected(
            "this .tpk uses a non-standard tile origin (not the Web Mercator top-left); its levels "
            "can't be mapped to standard web tiles.");
    }
    for (const Lod& lod : scheme.lods) {
        if (!standard_resolution(lod)) {
            return std::unexpected("this .tpk uses a non-standard tiling scheme (level " +
                std::to_string(lod.level) +
                " resolution doesn't match the standard web map scale). Re-export as .tpkx "
                "from ArcGIS Pro.");
        }
    }
    const auto [lowest, highest] = std::minmax_element(
        scheme.lods.begin(), scheme.lods.end(),
        [](const Lod& a, const Lod& b) { return a.level < b.level; });
    return LevelRange{lowest->level, highest->level};
}

}  // namespace orvane::tile_packages
