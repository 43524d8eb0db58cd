#pragma once
// The parts of a tile package's conf.xml that the reader uses.

#include <cstdint>
#include <string>
#include <vector>

namespace orvane::tile_packages {

// One level of detail: its cache level and its map units per pixel.
struct Lod {
    std::uint32_t level = 0;
    double resolution = 0.0;
};

struct Scheme {
    std::string storage_format;  // first StorageFormat's text, "" when none
    bool compact = false;        // the classic compact layout (V1), any letter case
    std::uint32_t tile_cols = 256;
    std::int64_t wkid = 0;
    double origin_x = 0.0;
    double origin_y = 0.0;
    std::vector<Lod> lods;  // document order
};

// Lowest and highest cache level of a scheme that passed validation.
struct LevelRange {
    std::uint32_t lowest = 0;
    std::uint32_t highest = 0;
};

}  // namespace orvane::tile_packages
