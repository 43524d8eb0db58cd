#pragma once
// Owners of SQLite handles for our own MBTiles work (conversion, inspection,
// the map preview), and one way to open a database: every handle is closed or
// finalised on every path.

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

// The library takes a name starting with "file:" as a URI (Debian builds it
// so), which would open another file than the one named; "./" keeps such a
// relative name a plain file name.
inline std::string sqlite_file_name(const std::filesystem::path& file) {
    const std::string name = file.string();
    return name.starts_with("file:") ? "./" + name : name;
}

// Opens `file` with `flags` and a busy timeout (5 seconds unless given);
// SQLite's own error text on failure.
inline std::expected<SqliteDb, std::string> open_sqlite(const std::filesystem::path& file, int flags,
                                                        int busy_timeout_ms = 5000) {
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(sqlite_file_name(file).c_str(), &raw, flags, nullptr);
    SqliteDb db(raw);
    if (rc != SQLITE_OK) return std::unexpected(std::string(raw ? sqlite3_errmsg(raw) : sqlite3_errstr(rc)));
    sqlite3_busy_timeout(raw, busy_timeout_ms);
    return db;
}

}  // namespace orvane
