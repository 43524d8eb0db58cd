#pragma once
// Where a package's tiles go as they are read: one call per tile with its
// web address (zoom, column, row from the north edge, as XYZ) and its bytes
// exactly as stored, valid only during the call.

#include <cstdint>
#include <expected>
#include <string>

#include "tile_packages/bundle_tiles.hpp"

namespace orvane::tile_packages {

class TileSink {
public:
    virtual ~TileSink() = default;
    virtual std::expected<void, std::string> put(std::uint32_t z, std::uint32_t x, std::uint32_t y,
                                                 Bytes data) = 0;
};

}  // namespace orvane::tile_packages
