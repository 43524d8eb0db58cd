#pragma once
// MBTiles inspection: the file is opened read-only and must be an SQLite
// database with a "tiles" table or view that can be read. Nothing else of
// its content is judged here (a missing "format" row is the conversion's
// concern).

#include <cstdint>
#include <string>

#include "inspect/inspect_result.hpp"

namespace orvane {

InspectResult inspect_mbtiles(const std::string& path, std::uint64_t size_bytes);

}  // namespace orvane
