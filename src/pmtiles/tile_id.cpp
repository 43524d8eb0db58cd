#include "pmtiles/tile_id.hpp"

#include <utility>

namespace orvane::pmtiles {

std::uint64_t first_id_of_zoom(int z) {
    // (4^z - 1) / 3
    return ((std::uint64_t{1} << (2 * z)) - 1) / 3;
}

std::optional<std::uint64_t> tile_id(int z, std::uint32_t x, std::uint32_t y) {
    if (z < 0 || z > kMaxZoom) return std::nullopt;
    const std::uint64_t side = std::uint64_t{1} << z;
    if (x >= side || y >= side) return std::nullopt;
    std::uint64_t px = x, py = y, d = 0;
    for (std::uint64_t s = side / 2; s > 0; s /= 2) {
        const std::uint64_t rx = (px & s) ? 1 : 0;
        const std::uint64_t ry = (py & s) ? 1 : 0;
        d += s * s * ((3 * rx) ^ ry);
        if (ry == 0) {
            if (rx == 1) {
                px = side - 1 - px;
                py = side - 1 - py;
            }
            std::swap(px, py);
        }
    }
    return first_id_of_zoom(z) + d;
}

std::optional<TileXyz> tile_of(std::uint64_t id) {
    for (int z = 0; z <= kMaxZoom; ++z) {
        const std::uint64_t count = std::uint64_t{1} << (2 * z);
        const std::uint64_t first = first_id_of_zoom(z);
        if (id - first >= count) continue;
        std::uint64_t t = id - first, x = 0, y = 0;
        const std::uint64_t side = std::uint64_t{1} << z;
        for (std::uint64_t s = 1; s < side; s *= 2) {
            const std::uint64_t rx = 1 & (t / 2);
            const std::uint64_t ry = 1 & (t ^ rx);
            if (ry == 0) {
                if (rx == 1) {
                    x = s - 1 - x;
                    y = s - 1 - y;
                }
                std::swap(x, y);
            }
            x += s * rx;
            y += s * ry;
            t /= 4;
        }
        return TileXyz{z, static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y)};
    }
    return std::nullopt;
}

}  // namespace orvane::pmtiles
