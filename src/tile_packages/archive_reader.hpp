#pragma once
// The ZIP reader behind an Archive, for the parts of this module that read
// entries piece by piece or by range.

#include "tile_packages/archive.hpp"
#include "zip/reader.hpp"

namespace orvane::tile_packages {

class ArchiveReader {
public:
    explicit ArchiveReader(zip::Reader reader) : zip(std::move(reader)) {}
    zip::Reader zip;
};

}  // namespace orvane::tile_packages
