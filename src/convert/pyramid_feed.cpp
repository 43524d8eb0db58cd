#include "convert/pyramid_feed.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>

#include "base/sqlite.hpp"
#include "convert/lossless_webp.hpp"

namespace orvane {

namespace {

namespace fs = std::filesystem;

constexpr int kCancelCheckRows = 64;

std::string unreadable(const std::string& shown, sqlite3* db) {
    return "couldn't read the rendered tiles of " + shown + ": " + sqlite3_errmsg(db);
}

SqliteStmt prepare(sqlite3* db, const char* sql) {
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &raw, nullptr) != SQLITE_OK) {
        sqlite3_finalize(raw);
        return nullptr;
    }
    return SqliteStmt(raw);
}

std::string column_text(sqlite3_stmt* s, int column) {
    const auto* text = sqlite3_column_text(s, column);
    return text ? std::string(reinterpret_cast<const char*>(text), static_cast<std::size_t>(sqlite3_column_bytes(s, column)))
                : std::string();
}

void widen(std::optional<TileRange>& range, int zoom, int x, int y) {
    const TileRange one{zoom, x, y, x + 1, y + 1};
    range = range ? range_union(*range, one) : one;
}

}  // namespace

TileRange range_union(const TileRange& a, const TileRange& b) {
    return {a.zoom, std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
}

std::expected<std::optional<TileRange>, std::string> feed_part(const fs::path& part, int zoom, pmtiles::Writer& writer,
                                                              const FeedOptions& options) {
    auto db = open_sqlite(part, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX);
    if (!db) return std::unexpected("couldn't read the rendered tiles of " + options.shown + ": " + db.error());
    SqliteStmt s = prepare(db->get(), "SELECT zoom_level, tile_column, tile_row, tile_data FROM tiles");
    if (!s) return std::unexpected(unreadable(options.shown, db->get()));
    std::optional<TileRange> present;
    int rows = 0, rc;
    while ((rc = sqlite3_step(s.get())) == SQLITE_ROW) {
        if (++rows % kCancelCheckRows == 0 && options.cancelled && options.cancelled()) {
            return std::unexpected("cancelled");
        }
        const int z = sqlite3_column_int(s.get(), 0);
        const int x = sqlite3_column_int(s.get(), 1);
        const int row = sqlite3_column_int(s.get(), 2);
        if (z < 0 || z > pmtiles::kMaxZoom || x < 0 || row < 0 || x >= (1 << z) || row >= (1 << z)) {
            return std::unexpected("couldn't pack " + options.shown + ": a rendered tile lies outside its zoom level: " +
                                   std::to_string(z) + "/" + std::to_string(x) + "/" + std::to_string(row));
        }
        const int y = (1 << z) - 1 - row;
        const auto* bytes = static_cast<const char*>(sqlite3_column_blob(s.get(), 3));
        std::string_view tile(bytes, static_cast<std::size_t>(sqlite3_column_bytes(s.get(), 3)));
        std::string encoded;
        if (options.lossless_webp && !tile.empty()) {
            auto webp = png_to_lossless_webp(tile);
            if (!webp) {
                return std::unexpected("couldn't encode the tile " + std::to_string(z) + "/" + std::to_string(x) + "/" +
                                       std::to_string(y) + " of " + options.shown + " as lossless WebP: " + webp.error());
            }
            encoded = std::move(*webp);
            tile = encoded;
        }
        if (auto added = writer.add(z, static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y), tile); !added) {
            return std::unexpected("couldn't pack " + options.shown + ": " + added.error());
        }
        if (z == zoom) widen(present, zoom, x, y);
    }
    if (rc != SQLITE_DONE) return std::unexpected(unreadable(options.shown, db->get()));
    return present;
}

std::expected<std::map<std::string, std::string>, std::string> part_metadata(const fs::path& part,
                                                                             const std::string& shown) {
    auto db = open_sqlite(part, SQLITE_OPEN_READONLY);
    if (!db) return std::unexpected("couldn't read the rendered tiles of " + shown + ": " + db.error());
    SqliteStmt s = prepare(db->get(), "SELECT name, value FROM metadata");
    if (!s) return std::unexpected(unreadable(shown, db->get()));
    std::map<std::string, std::string> rows;
    int rc;
    while ((rc = sqlite3_step(s.get())) == SQLITE_ROW) rows[column_text(s.get(), 0)] = column_text(s.get(), 1);
    if (rc != SQLITE_DONE) return std::unexpected(unreadable(shown, db->get()));
    return rows;
}

void set_pyramid_rows(std::map<std::string, std::string>& rows, const MercatorBox& e, int min_zoom, int max_zoom) {
    char bounds[128];
    std::snprintf(bounds, sizeof bounds, "%.17g,%.17g,%.17g,%.17g", mercator_longitude(e.min_x),
                  mercator_latitude(e.min_y), mercator_longitude(e.max_x), mercator_latitude(e.max_y));
    rows["bounds"] = bounds;
    rows["minzoom"] = std::to_string(min_zoom);
    rows["maxzoom"] = std::to_string(max_zoom);
}

}  // namespace orvane
