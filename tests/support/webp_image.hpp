#pragma once
// A WebP tile decoded to RGBA, and the comparison of two tile sets that the
// raster tests and the pyramid benchmark print: which tiles only one side
// has, and the mean absolute difference of the colour channels over the
// pixels that hold data in the first set.

#include <webp/decode.h>

#include <cstdint>
#include <cstdlib>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/pmtiles_reader.hpp"

namespace orvane::testing {

struct RgbaImage {
    int width = 0, height = 0;
    std::vector<std::uint8_t> pixels;  // RGBA, row by row
    const std::uint8_t* at(int x, int y) const { return &pixels[4 * (y * width + x)]; }
};

inline RgbaImage decode_webp(const std::string& bytes) {
    RgbaImage img;
    std::uint8_t* data = WebPDecodeRGBA(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                        bytes.size(), &img.width, &img.height);
    if (!data) throw std::runtime_error("not a WebP image");
    img.pixels.assign(data, data + 4 * img.width * img.height);
    WebPFree(data);
    return img;
}

struct TileSetComparison {
    std::map<int, int> only_first, only_second, both;  // by zoom
    double mean_abs_diff = 0.0;                        // per colour channel, 0..255
    long long compared_pixels = 0;
    // Pixels transparent in the first set where the second has a colour
    // other than black (data the first set lost).
    long long lost_pixels = 0;
};

// Compares two sets of WebP tiles.
inline TileSetComparison compare_tile_sets(const std::map<TileId, std::string>& first,
                                           const std::map<TileId, std::string>& second) {
    TileSetComparison c;
    double sum = 0.0;
    for (const auto& [id, bytes] : first) {
        auto other = second.find(id);
        if (other == second.end()) {
            ++c.only_first[id.z];
            continue;
        }
        ++c.both[id.z];
        const RgbaImage a = decode_webp(bytes), b = decode_webp(other->second);
        if (a.width != b.width || a.height != b.height) throw std::runtime_error("tile sizes differ");
        for (int y = 0; y < a.height; ++y) {
            for (int x = 0; x < a.width; ++x) {
                const std::uint8_t *p = a.at(x, y), *q = b.at(x, y);
                if (p[3] > 0) {
                    for (int ch = 0; ch < 3; ++ch) sum += std::abs(p[ch] - q[ch]);
                    ++c.compared_pixels;
                } else if (q[3] > 0 && (q[0] | q[1] | q[2])) {
                    ++c.lost_pixels;
                }
            }
        }
    }
    for (const auto& [id, bytes] : second) {
        if (!first.contains(id)) ++c.only_second[id.z];
    }
    if (c.compared_pixels > 0) c.mean_abs_diff = sum / c.compared_pixels / 3.0;
    return c;
}

}  // namespace orvane::testing
