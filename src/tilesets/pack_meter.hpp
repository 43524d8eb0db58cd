#pragma once

#include <cstdint>

#include "tilesets/write_3tz.hpp"

namespace orvane::tilesets {

// "Packing tiles" progress over the bytes packed so far: reported only when
// the fraction has grown by at least 0.005, so any tileset gives at most
// about 200 reports; the first entry always reports.
class PackMeter {
public:
    PackMeter(std::uint64_t total_bytes, const PackProgress& progress)
        : total_(total_bytes == 0 ? 1 : total_bytes), progress_(progress) {}

    void add(std::uint64_t bytes);

private:
    std::uint64_t total_;
    std::uint64_t done_ = 0;
    double last_ = -1;
    const PackProgress& progress_;
};

}  // namespace orvane::tilesets
