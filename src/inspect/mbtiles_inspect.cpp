#include "inspect/mbtiles_inspect.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string_view>

#include "base/final_component.hpp"
#include "base/sqlite.hpp"
#include "base/unique_fd.hpp"
#include "engines/child_process.hpp"
#include "inspect/mbtiles_levels.hpp"

namespace orvane {

namespace {

constexpr std::string_view kSqliteHeader{"SQLite format 3\0", 16};

std::string quoted(const std::string& path) { return "\u201C" + file_name(path) + "\u201D"; }

// The first bytes must be SQLite's own header; a pipe or device that slipped
// in is not waited for.
std::optional<std::string> header_problem(const std::string& path) {
    UniqueFd file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!file) return quoted(path) + " can't be opened: " + system_error_text(errno) + ".";
    char bytes[16] = {};
    const ssize_t got = ::read(file.get(), bytes, sizeof bytes);
    if (got != static_cast<ssize_t>(sizeof bytes) ||
        std::string_view(bytes, sizeof bytes) != kSqliteHeader) {
        return quoted(path) + " isn't an MBTiles file: it is not an SQLite database.";
    }
    return std::nullopt;
}

// Runs a query that answers one row; the row's first column, or the error.
std::expected<long long, std::string> single_value(sqlite3* db, const char* sql) {
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &raw, nullptr) != SQLITE_OK) {
        return std::unexpected(std::string(sqlite3_errmsg(db)));
    }
    SqliteStmt statement(raw);
    const int step = sqlite3_step(raw);
    if (step == SQLITE_ROW) return sqlite3_column_int64(raw, 0);
    if (step == SQLITE_DONE) return 0;
    return std::unexpected(std::string(sqlite3_errmsg(db)));
}

std::optional<std::string> database_problem(const std::string& path) {
    auto db = open_sqlite(path, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, 200);
    if (!db) return quoted(path) + " can't be opened as an MBTiles database: " + db.error() + ".";
    sqlite3* raw = db->get();
    auto tables = single_value(raw,
                               "SELECT count(*) FROM sqlite_master WHERE type IN ('table', 'view') "
                               "AND name = 'tiles' COLLATE NOCASE");
    if (tables && *tables == 0) {
        return quoted(path) + " isn't an MBTiles file: it has no tiles table.";
    }
    if (tables) tables = single_value(raw, "SELECT 1 FROM tiles LIMIT 1");
    if (!tables) {
        return quoted(path) + " is damaged and can't be read as an MBTiles database: " +
               tables.error() + ".";
    }
    return std::nullopt;
}

}  // namespace

InspectResult inspect_mbtiles(const std::string& path, std::uint64_t size_bytes) {
    std::optional<std::string> problem = header_problem(path);
    if (!problem) problem = database_problem(path);
    if (problem) return result_of_kind("mbtiles", size_bytes, invalid("unsupported", *problem));
    InspectResult result = result_of_kind("mbtiles", size_bytes, ok());
    result.epsg = 3857;
    result.crsName = "Web Mercator";
    result.outputs = {"pmtiles"};
    // Without the counts the card only goes without a size from them.
    if (auto levels = mbtiles_levels(path)) result.tileLevels = std::move(*levels);
    return result;
}

}  // namespace orvane
