#pragma once
// The parts of a tile package's tiling scheme that the reader uses, from the
// conf.xml of a .tpk or the root.json of a .tpkx.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace orvane::tile_packages {

// One level of detail: its cache level and its map units per pixel.
struct Lod {
    std::uint32_t level = 0;
    double resolution = 0.0;
};

struct Scheme {
    std::string storage_format;  // the storage format's text, "" when none
    bool compact = false;        // the classic compact layout (V1), any letter case
    bool compact_v2 = false;     // the compact layout with the index inside the bundle
    std::uint32_t packet_size = 128;  // tiles per bundle side (V2 only; V1 is always 128)
    std::uint32_t tile_cols = 256;
    std::int64_t wkid = 0;
    double origin_x = 0.0;
    double origin_y = 0.0;
    std::vector<Lod> lods;  // document order
};

// The web zooms of a scheme that passed validation: the lowest and highest,
// and the zoom each cache level stands for (its resolution decides, not its
// number).
struct LevelRange {
    std::uint32_t lowest = 0;
    std::uint32_t highest = 0;
    std::map<std::uint32_t, std::uint32_t> zoom_of_level = {};
};

}  // namespace orvane::tile_packages
