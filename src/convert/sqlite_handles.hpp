#pragma once
// Owners of SQLite handles for the conversion's own MBTiles work, and one
// way to open a database: every handle is closed or finalised on every path.

#include <sqlite3.h>

#include <expected>
#include <filesystem>
#include <memory>
#include <string>

namespace orvane {

struct SqliteClose {
    void operator()(sqlite3* db) const { sqlite3_close(db); }
};
struct SqliteFinalize {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using SqliteDb = std::unique_ptr<sqlite3, SqliteClose>;
using SqliteStmt = std::unique_ptr<sqlite3_stmt, SqliteFinalize>;

// Opens `file` with `flags` and a 5-second busy timeout; SQLite's own error
// text on failure.
inline std::expected<SqliteDb, std::string> open_sqlite(const std::filesystem::path& file, int flags) {
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(file.c_str(), &raw, flags, nullptr);
    SqliteDb db(raw);
    if (rc != SQLITE_OK) return std::unexpected(std::string(raw ? sqlite3_errmsg(raw) : sqlite3_errstr(rc)));
    sqlite3_busy_timeout(raw, 5000);
    return db;
}

}  // namespace orvane
