#include "convert/tile_signature.hpp"

#include <sqlite3.h>

#include <memory>

#include "base/sqlite.hpp"
#include "engines/engine_paths.hpp"

namespace orvane {

namespace {

namespace fs = std::filesystem;

// How many tiles are looked at: enough to see a mixed file, few enough to be
// quick on a large one.
constexpr int kSampledTiles = 64;


std::string unknown_tiles(const fs::path& mbtiles) {
    return "“" + path_text(mbtiles) +
           "” does not say what kind of tiles it holds (it has no “format” entry), and they are "
           "not all PNG, JPEG, WebP, AVIF or vector tiles.";
}

}  // namespace

std::optional<TileKind> tile_kind(std::string_view t) {
    auto starts = [&](std::string_view magic, std::size_t at = 0) {
        return t.size() >= at + magic.size() && t.substr(at, magic.size()) == magic;
    };
    if (starts("\x89PNG\r\n\x1a\n")) return TileKind{2, 1};
    if (starts("\xff\xd8\xff")) return TileKind{3, 1};
    if (starts("RIFF") && starts("WEBP", 8)) return TileKind{4, 1};
    if (starts("ftypavif", 4)) return TileKind{5, 1};
    if (starts("\x1f\x8b")) return TileKind{1, 2};  // gzip: vector tiles as MBTiles keeps them
    return std::nullopt;
}

std::expected<std::optional<TileKind>, std::string> undeclared_tile_kind(const fs::path& mbtiles) {
    auto db = open_sqlite(mbtiles, SQLITE_OPEN_READONLY, 0);
    // A file that cannot be read as MBTiles is pmtiles' to report.
    const std::optional<TileKind> not_ours;
    if (!db) return not_ours;
    sqlite3* raw = db->get();
    auto query = [&](const char* sql) {
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(raw, sql, -1, &s, nullptr) != SQLITE_OK) s = nullptr;
        return SqliteStmt(s);
    };
    auto declared = query("SELECT 1 FROM metadata WHERE name = 'format' AND length(value) > 0");
    if (!declared) return not_ours;
    const int found = sqlite3_step(declared.get());
    if (found != SQLITE_DONE) return not_ours;  // a format row, or a read error

    auto tiles = query("SELECT tile_data FROM tiles LIMIT ?");
    if (!tiles) return not_ours;
    sqlite3_bind_int(tiles.get(), 1, kSampledTiles);
    std::optional<TileKind> shared;
    int seen = 0;
    while (seen < kSampledTiles && sqlite3_step(tiles.get()) == SQLITE_ROW) {
        const void* blob = sqlite3_column_blob(tiles.get(), 0);
        const int n = sqlite3_column_bytes(tiles.get(), 0);
        std::optional<TileKind> kind =
            tile_kind(std::string_view(static_cast<const char*>(blob), blob ? n : 0));
        if (!kind || (shared && *shared != *kind)) return std::unexpected(unknown_tiles(mbtiles));
        shared = kind;
        ++seen;
    }
    if (!shared) return std::unexpected(unknown_tiles(mbtiles));
    return shared;
}

}  // namespace orvane
