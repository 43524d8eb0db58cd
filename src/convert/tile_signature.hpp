#pragma once
// What kind of tiles an MBTiles file holds when its metadata does not say
// (no "format" row): read from the tiles' own first bytes, and given to the
// header of the PMTiles archive made from it (pmtiles would mark it as
// holding tiles of unknown type that no viewer draws).

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace orvane {

// A PMTiles tile type with the compression of its tiles (header codes).
struct TileKind {
    std::uint8_t type = 0;         // 1 vector, 2 PNG, 3 JPEG, 4 WebP, 5 AVIF
    std::uint8_t compression = 1;  // 1 none, 2 gzip
    bool operator==(const TileKind&) const = default;
};

// The kind a tile's bytes start with, if it is one of the known ones.
std::optional<TileKind> tile_kind(std::string_view tile);

// The kind that the tiles of a file without a "format" row share. Nothing
// when the file names its format, or cannot be read as MBTiles (pmtiles then
// says what is wrong). Fails with one sentence when its tiles are of no
// known kind, of several kinds, or missing.
std::expected<std::optional<TileKind>, std::string> undeclared_tile_kind(
    const std::filesystem::path& mbtiles);

}  // namespace orvane
