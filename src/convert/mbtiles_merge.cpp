#include "convert/mbtiles_merge.hpp"

#include <sqlite3.h>

#include <cstdio>
#include <memory>
#include <system_error>

#include "base/sqlite.hpp"
#include "engines/engine_paths.hpp"

namespace orvane {

namespace {

namespace fs = std::filesystem;

std::string failure(const fs::path& file, const std::string& what) {
    return "couldn't gather the tiles in “" + path_text(file) + "”: " + what;
}

std::expected<SqliteDb, std::string> open(const fs::path& file, int flags) {
    auto db = open_sqlite(file, flags);
    if (!db) return std::unexpected(failure(file, db.error()));
    return db;
}

std::expected<void, std::string> exec(sqlite3* db, const fs::path& file, const char* sql) {
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK) return {};
    return std::unexpected(failure(file, sqlite3_errmsg(db)));
}

std::expected<SqliteStmt, std::string> prepare(sqlite3* db, const fs::path& file, const char* sql) {
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &raw, nullptr) != SQLITE_OK) {
        return std::unexpected(failure(file, sqlite3_errmsg(db)));
    }
    return SqliteStmt(raw);
}

// Runs a statement with one text parameter to its end.
std::expected<void, std::string> run_with_text(sqlite3* db, const fs::path& file, const char* sql,
                                               const std::string& text) {
    auto stmt = prepare(db, file, sql);
    if (!stmt) return std::unexpected(stmt.error());
    sqlite3_bind_text(stmt->get(), 1, text.c_str(), -1, SQLITE_TRANSIENT);
    int rc;
    while ((rc = sqlite3_step(stmt->get())) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE) return std::unexpected(failure(file, sqlite3_errmsg(db)));
    return {};
}

constexpr const char* kSchema =
    "CREATE TABLE metadata (name text, value text);"
    "CREATE TABLE tiles (zoom_level integer, tile_column integer, tile_row integer, tile_data blob);"
    "CREATE UNIQUE INDEX tile_index on tiles (zoom_level, tile_column, tile_row);";

}  // namespace

std::expected<void, std::string> merge_mbtiles(const fs::path& target,
                                               const std::vector<fs::path>& parts) {
    std::error_code ec;
    const bool fresh = !fs::exists(target, ec);
    auto db = open(target, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    if (!db) return std::unexpected(db.error());
    sqlite3* h = db->get();
    if (auto r = exec(h, target, "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF;"); !r) return r;
    if (fresh) {
        if (auto r = exec(h, target, kSchema); !r) return r;
    }
    bool need_metadata = fresh;
    for (const fs::path& part : parts) {
        if (auto r = run_with_text(h, target, "ATTACH DATABASE ? AS part", sqlite_file_name(part)); !r) {
            return r;
        }
        if (auto r = exec(h, target, "BEGIN"); !r) return r;
        auto copied = exec(h, target,
                           "INSERT INTO tiles (zoom_level, tile_column, tile_row, tile_data) "
                           "SELECT zoom_level, tile_column, tile_row, tile_data FROM part.tiles");
        if (copied && need_metadata) {
            copied = exec(h, target,
                          "INSERT INTO metadata (name, value) SELECT name, value FROM part.metadata");
            need_metadata = false;
        }
        if (!copied) {
            (void)exec(h, target, "ROLLBACK");
            (void)exec(h, target, "DETACH DATABASE part");
            return copied;
        }
        if (auto r = exec(h, target, "COMMIT"); !r) return r;
        if (auto r = exec(h, target, "DETACH DATABASE part"); !r) return r;
    }
    return {};
}

std::expected<std::optional<TileRange>, std::string> present_tiles(const fs::path& mbtiles,
                                                                   int zoom) {
    auto db = open(mbtiles, SQLITE_OPEN_READONLY);
    if (!db) return std::unexpected(db.error());
    auto stmt = prepare(db->get(), mbtiles,
                        "SELECT count(*), min(tile_column), max(tile_column), min(tile_row), "
                        "max(tile_row) FROM tiles WHERE zoom_level = ?");
    if (!stmt) return std::unexpected(stmt.error());
    sqlite3_bind_int(stmt->get(), 1, zoom);
    if (sqlite3_step(stmt->get()) != SQLITE_ROW) {
        return std::unexpected(failure(mbtiles, sqlite3_errmsg(db->get())));
    }
    if (sqlite3_column_int64(stmt->get(), 0) == 0) return std::optional<TileRange>{};
    auto col = [&](int i) { return sqlite3_column_int(stmt->get(), i); };
    // MBTiles rows count from the south.
    const int last_row = (1 << zoom) - 1;
    return std::optional<TileRange>{
        TileRange{zoom, col(1), last_row - col(4), col(2) + 1, last_row - col(3) + 1}};
}

std::expected<void, std::string> set_pyramid_metadata(const fs::path& mbtiles,
                                                      const MercatorBox& e, int min_zoom,
                                                      int max_zoom) {
    auto db = open(mbtiles, SQLITE_OPEN_READWRITE);
    if (!db) return std::unexpected(db.error());
    sqlite3* h = db->get();
    char bounds[128];
    std::snprintf(bounds, sizeof bounds, "%.17g,%.17g,%.17g,%.17g", mercator_longitude(e.min_x),
                  mercator_latitude(e.min_y), mercator_longitude(e.max_x),
                  mercator_latitude(e.max_y));
    const std::pair<const char*, std::string> rows[] = {
        {"bounds", bounds},
        {"minzoom", std::to_string(min_zoom)},
        {"maxzoom", std::to_string(max_zoom)},
    };
    if (auto r = exec(h, mbtiles, "BEGIN"); !r) return r;
    for (const auto& [name, value] : rows) {
        auto del = prepare(h, mbtiles, "DELETE FROM metadata WHERE name = ?");
        auto ins = prepare(h, mbtiles, "INSERT INTO metadata (name, value) VALUES (?, ?)");
        if (!del) return std::unexpected(del.error());
        if (!ins) return std::unexpected(ins.error());
        sqlite3_bind_text(del->get(), 1, name, -1, SQLITE_STATIC);
        sqlite3_bind_text(ins->get(), 1, name, -1, SQLITE_STATIC);
        sqlite3_bind_text(ins->get(), 2, value.c_str(), -1, SQLITE_TRANSIENT);
        if (sqlite3_step(del->get()) != SQLITE_DONE || sqlite3_step(ins->get()) != SQLITE_DONE) {
            return std::unexpected(failure(mbtiles, sqlite3_errmsg(h)));
        }
    }
    return exec(h, mbtiles, "COMMIT");
}

}  // namespace orvane
