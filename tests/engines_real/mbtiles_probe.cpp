#include "mbtiles_probe.hpp"

#include <sqlite3.h>

#include <cstring>
#include <memory>
#include <stdexcept>

namespace orvane::engines_test {

namespace {

using Database = std::unique_ptr<sqlite3, decltype(&sqlite3_close)>;
using Statement = std::unique_ptr<sqlite3_stmt, decltype(&sqlite3_finalize)>;

Statement prepare(sqlite3* db, const char* sql) {
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &raw, nullptr) != SQLITE_OK) {
        throw std::runtime_error(std::string("sqlite: ") + sqlite3_errmsg(db));
    }
    return Statement(raw, &sqlite3_finalize);
}

bool is_webp(const void* blob, int size) {
    const auto* bytes = static_cast<const unsigned char*>(blob);
    return size >= 12 && std::memcmp(bytes, "RIFF", 4) == 0 && std::memcmp(bytes + 8, "WEBP", 4) == 0;
}

}  // namespace

int MBTilesContent::tile_count() const {
    int total = 0;
    for (const auto& [zoom, counts] : zooms) total += counts.tiles;
    return total;
}

int MBTilesContent::webp_count() const {
    int total = 0;
    for (const auto& [zoom, counts] : zooms) total += counts.webp;
    return total;
}

MBTilesContent probe_mbtiles(const std::filesystem::path& path) {
    sqlite3* raw = nullptr;
    const int opened = sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr);
    Database db(raw, &sqlite3_close);
    if (opened != SQLITE_OK) {
        throw std::runtime_error("sqlite: cannot open " + path.string() + ": " +
                                 (raw ? sqlite3_errmsg(raw) : "out of memory"));
    }
    MBTilesContent content;
    Statement format = prepare(db.get(), "SELECT value FROM metadata WHERE name = 'format'");
    if (sqlite3_step(format.get()) == SQLITE_ROW) {
        content.format = reinterpret_cast<const char*>(sqlite3_column_text(format.get(), 0));
    }
    Statement tiles = prepare(db.get(), "SELECT zoom_level, tile_data FROM tiles");
    int step = SQLITE_OK;
    while ((step = sqlite3_step(tiles.get())) == SQLITE_ROW) {
        ZoomTiles& zoom = content.zooms[sqlite3_column_int(tiles.get(), 0)];
        ++zoom.tiles;
        if (is_webp(sqlite3_column_blob(tiles.get(), 1), sqlite3_column_bytes(tiles.get(), 1))) ++zoom.webp;
    }
    if (step != SQLITE_DONE) throw std::runtime_error(std::string("sqlite: ") + sqlite3_errmsg(db.get()));
    return content;
}

}  // namespace orvane::engines_test
