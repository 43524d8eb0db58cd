#include "inspect/mbtiles_levels.hpp"

#include <cstdint>

#include "base/sqlite.hpp"

namespace orvane {

namespace {

struct ZoomSpan {
    std::int64_t zoom = 0;
    std::int64_t tiles = 0;
    std::int64_t min_column = 0;
    std::int64_t max_column = 0;
    std::int64_t min_row = 0;
    std::int64_t max_row = 0;
};

std::expected<SqliteStmt, std::string> prepare(sqlite3* db, const char* sql) {
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &raw, nullptr) != SQLITE_OK) {
        return std::unexpected(std::string(sqlite3_errmsg(db)));
    }
    return SqliteStmt(raw);
}

std::expected<std::vector<ZoomSpan>, std::string> zoom_spans(sqlite3* db) {
    auto statement = prepare(db,
                             "SELECT zoom_level, count(*), min(tile_column), max(tile_column), min(tile_row), "
                             "max(tile_row) FROM tiles "
                             "WHERE zoom_level BETWEEN 0 AND 30 GROUP BY zoom_level ORDER BY zoom_level");
    if (!statement) return std::unexpected(statement.error());
    std::vector<ZoomSpan> spans;
    int step = SQLITE_ROW;
    while ((step = sqlite3_step(statement->get())) == SQLITE_ROW) {
        sqlite3_stmt* row = statement->get();
        spans.push_back({sqlite3_column_int64(row, 0), sqlite3_column_int64(row, 1),
                         sqlite3_column_int64(row, 2), sqlite3_column_int64(row, 3),
                         sqlite3_column_int64(row, 4), sqlite3_column_int64(row, 5)});
    }
    if (step != SQLITE_DONE) return std::unexpected(std::string(sqlite3_errmsg(db)));
    return spans;
}

struct Sampled {
    std::int64_t tiles = 0;
    std::int64_t bytes = 0;
};

// At most `limit` tiles of `zoom` in the index's order from the given column
// and row on.
std::expected<Sampled, std::string> sample(sqlite3* db, sqlite3_stmt* statement, std::int64_t zoom,
                                           std::int64_t column, std::int64_t row, std::int64_t limit) {
    sqlite3_reset(statement);
    sqlite3_bind_int64(statement, 1, zoom);
    sqlite3_bind_int64(statement, 2, column);
    sqlite3_bind_int64(statement, 3, row);
    sqlite3_bind_int64(statement, 4, limit);
    if (sqlite3_step(statement) != SQLITE_ROW) return std::unexpected(std::string(sqlite3_errmsg(db)));
    return Sampled{sqlite3_column_int64(statement, 0), sqlite3_column_int64(statement, 1)};
}

}  // namespace

std::expected<std::vector<TileLevel>, std::string> mbtiles_levels(const std::string& path) {
    auto db = open_sqlite(path, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, 200);
    if (!db) return std::unexpected(db.error());
    auto spans = zoom_spans(db->get());
    if (!spans) return std::unexpected(spans.error());
    auto statement = prepare(db->get(),
                             "SELECT count(*), coalesce(sum(length(tile_data)), 0) FROM (SELECT tile_data "
                             "FROM tiles WHERE zoom_level = ?1 AND (tile_column, tile_row) >= (?2, ?3) LIMIT ?4)");
    if (!statement) return std::unexpected(statement.error());
    constexpr std::int64_t whole = std::int64_t{kMbtilesSampleRuns} * kMbtilesSampleRunTiles;
    std::vector<TileLevel> levels;
    for (const ZoomSpan& span : *spans) {
        Sampled sum;
        const int runs = span.tiles <= whole ? 1 : kMbtilesSampleRuns;
        const std::int64_t limit = span.tiles <= whole ? whole : kMbtilesSampleRunTiles;
        // Runs from places on the diagonal of the zoom's tiles, each in the
        // middle of its stretch.
        for (int run = 0; run < runs; ++run) {
            const auto along = [&](std::int64_t low, std::int64_t high) {
                return runs == 1 ? low : low + (high - low) * (2 * run + 1) / (2 * runs);
            };
            auto got = sample(db->get(), statement->get(), span.zoom, along(span.min_column, span.max_column),
                              along(span.min_row, span.max_row), limit);
            if (!got) return std::unexpected(got.error());
            sum.tiles += got->tiles;
            sum.bytes += got->bytes;
        }
        if (sum.tiles == 0) continue;
        const double mean = static_cast<double>(sum.bytes) / static_cast<double>(sum.tiles);
        levels.push_back({static_cast<std::uint32_t>(span.zoom), static_cast<std::uint64_t>(span.tiles),
                          static_cast<std::uint64_t>(mean * static_cast<double>(span.tiles) + 0.5)});
    }
    return levels;
}

}  // namespace orvane
