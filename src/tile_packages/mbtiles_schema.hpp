#pragma once
// The MBTiles database a package is copied into: its schema, its tile
// statement, and the values of its name and format metadata.

#include <string>
#include <string_view>

#include "tile_packages/bundle_tiles.hpp"

namespace orvane::tile_packages {

// One batch: the journal and synchronous writes off (the file is an
// intermediate, written once), the two tables and the unique tile index.
inline constexpr const char* kMbtilesSchema =
    "PRAGMA journal_mode=OFF;"
    "PRAGMA synchronous=OFF;"
    "CREATE TABLE metadata (name text, value text);"
    "CREATE TABLE tiles (zoom_level integer, tile_column integer, tile_row integer, "
    "tile_data blob);"
    "CREATE UNIQUE INDEX tile_index on tiles (zoom_level, tile_column, tile_row);";

inline constexpr std::string_view kTileInsert =
    "INSERT OR REPLACE INTO tiles (zoom_level, tile_column, tile_row, tile_data) "
    "VALUES (?1, ?2, ?3, ?4)";

// "jpg" for data that starts like a JPEG (FF D8 FF), "png" for anything else.
std::string tile_format(Bytes data);

// The input file's name without its last extension; "tiles" when there is no
// such name or it is not valid UTF-8.
std::string tileset_name(const std::string& input);

}  // namespace orvane::tile_packages
