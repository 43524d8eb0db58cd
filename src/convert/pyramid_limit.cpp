#include "convert/pyramid_limit.hpp"

#include <algorithm>

#include "inspect/group_thousands.hpp"

namespace orvane {

long long pyramid_tile_count(const MercatorBox& extent, ZoomSpan zooms) {
    long long total = 0;
    for (int z = std::max(zooms.min, 0); z <= zooms.max; ++z) total += covering_tiles(extent, z).count();
    return total;
}

std::optional<std::string> enlargement_refusal(const MercatorBox& extent, int native, ZoomSpan zooms,
                                               long long most_tiles) {
    auto allowed = [&](int highest) {
        return highest <= native + kFreeEnlargement || pyramid_tile_count(extent, {zooms.min, highest}) <= most_tiles;
    };
    if (allowed(zooms.max)) return std::nullopt;
    int highest = std::max(native + kFreeEnlargement, zooms.min);
    while (highest + 1 < zooms.max && allowed(highest + 1)) ++highest;
    const long long tiles = pyramid_tile_count(extent, zooms);
    return "the zoom range z" + std::to_string(zooms.min) + "\u2013z" + std::to_string(zooms.max) +
           " would make about " + group_thousands(static_cast<std::uint64_t>(tiles)) +
           " tiles, enlarging this raster far past its own detail (z" + std::to_string(native) +
           "); at most " + group_thousands(static_cast<std::uint64_t>(most_tiles)) +
           " are made that way: choose a highest zoom of z" + std::to_string(highest) + " or lower.";
}

}  // namespace orvane
