#pragma once
// What an MBTiles file's metadata table says of the archive made from it:
// the JSON metadata as the pmtiles tool writes it (every row as a string
// except "bounds", "center", "scheme" and "json", whose object's members are
// merged in over the rows), the tile type from "format" (or, without one,
// from the tiles' own first bytes), and the bounds and centre.

#include <sqlite3.h>

#include <expected>
#include <map>
#include <optional>
#include <string>

#include "convert/tile_signature.hpp"
#include "pmtiles/writer.hpp"

namespace orvane {

// The same from metadata rows by name and the kind of the first tile.
pmtiles::ArchiveInfo archive_info(const std::map<std::string, std::string>& rows, std::optional<TileKind> seen);

// `db` is open on the file; `name` is how messages show it.
std::expected<pmtiles::ArchiveInfo, std::string> mbtiles_archive_info(sqlite3* db, const std::string& name);

}  // namespace orvane
