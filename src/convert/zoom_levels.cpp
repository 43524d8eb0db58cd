#include "convert/zoom_levels.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <memory>

#include "base/sqlite.hpp"
#include "engines/engine_paths.hpp"

namespace orvane {

namespace {

namespace fs = std::filesystem;

std::string failure(const fs::path& file, const std::string& what) {
    return "couldn't read the zoom levels of \u201C" + path_text(file) + "\u201D: " + what;
}

std::expected<SqliteDb, std::string> open(const fs::path& file, int flags) {
    auto db = open_sqlite(file, flags);
    if (!db) return std::unexpected(failure(file, db.error()));
    return db;
}

std::string level_text(const ZoomSpan& span) {
    return span.min == span.max ? "z" + std::to_string(span.min)
                                : "z" + std::to_string(span.min) + "\u2013z" + std::to_string(span.max);
}

}  // namespace

std::expected<ZoomSpan, std::string> mbtiles_zoom_levels(const fs::path& mbtiles) {
    auto db = open(mbtiles, SQLITE_OPEN_READONLY);
    if (!db) return std::unexpected(db.error());
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db->get(), "SELECT min(zoom_level), max(zoom_level) FROM tiles", -1, &raw,
                           nullptr) != SQLITE_OK) {
        return std::unexpected(failure(mbtiles, sqlite3_errmsg(db->get())));
    }
    SqliteStmt stmt(raw);
    if (sqlite3_step(raw) != SQLITE_ROW || sqlite3_column_type(raw, 0) == SQLITE_NULL) {
        return std::unexpected(failure(mbtiles, "it holds no tiles"));
    }
    return ZoomSpan{sqlite3_column_int(raw, 0), sqlite3_column_int(raw, 1)};
}

std::expected<ZoomSpan, std::string> kept_levels(const ZoomSpan& levels, std::optional<int> min_zoom,
                                                 std::optional<int> max_zoom) {
    const ZoomSpan keep{std::max(levels.min, min_zoom.value_or(levels.min)),
                        std::min(levels.max, max_zoom.value_or(levels.max))};
    if (keep.min > keep.max) {
        const ZoomSpan asked{min_zoom.value_or(levels.min), max_zoom.value_or(levels.max)};
        return std::unexpected("the zoom range " + level_text(asked) +
                               " holds none of the input's levels: " + level_text(levels));
    }
    return keep;
}

}  // namespace orvane
