#pragma once
// Our SQLite access for MBTiles work (conversion, inspection, the map
// preview, the tile-package writer): owners of the library's handles, one way
// to open a database, and a connection with prepared statements and
// transactions. Every handle is closed or finalised on every path.

#include <sqlite3.h>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>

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
std::string sqlite_file_name(const std::filesystem::path& file);

// Opens `file` with `flags` and a busy timeout (5 seconds unless given);
// SQLite's own error text on failure.
std::expected<SqliteDb, std::string> open_sqlite(const std::filesystem::path& file, int flags,
                                                 int busy_timeout_ms = 5000);

// A prepared statement of an SqliteDatabase.
class SqliteStatement {
public:
    SqliteStatement() = default;
    explicit SqliteStatement(sqlite3_stmt* statement) : statement_(statement) {}
    SqliteStatement(SqliteStatement&& other) noexcept : statement_(other.statement_) {
        other.statement_ = nullptr;
    }
    SqliteStatement& operator=(SqliteStatement&& other) noexcept;
    ~SqliteStatement() { finalize(); }

    // Binds the parameters in order (?1, ?2, ...), runs the statement to its
    // end and resets it for the next use; SQLite's error text on failure.
    std::expected<void, std::string> run(std::int64_t a, std::int64_t b, std::int64_t c,
                                         std::span<const unsigned char> blob);
    std::expected<void, std::string> run(std::string_view a, std::string_view b);

    void finalize();

private:
    std::expected<void, std::string> step_and_reset();

    sqlite3_stmt* statement_ = nullptr;
};

// A connection for one writer (the tile-package writer), opened by the one
// rule of open_sqlite.
class SqliteDatabase {
public:
    // Opens the file for reading and writing, creating it when missing. The
    // connection is for one thread, so the library's own locking is off.
    static std::expected<SqliteDatabase, std::string> open(const std::filesystem::path& path);

    SqliteDatabase(SqliteDatabase&& other) noexcept : db_(other.db_) { other.db_ = nullptr; }
    SqliteDatabase& operator=(SqliteDatabase&&) = delete;
    ~SqliteDatabase();

    // Runs a batch of statements; SQLite's error text on failure.
    std::expected<void, std::string> exec(const char* sql);
    std::expected<SqliteStatement, std::string> prepare(std::string_view sql);
    std::string error() const;

private:
    explicit SqliteDatabase(sqlite3* db) : db_(db) {}
    sqlite3* db_ = nullptr;
};

// An open transaction, rolled back when it is dropped without a commit; the
// rollback's own failure is ignored.
class SqliteTransaction {
public:
    static std::expected<SqliteTransaction, std::string> begin(SqliteDatabase& db);
    SqliteTransaction(SqliteTransaction&& other) noexcept : db_(other.db_) { other.db_ = nullptr; }
    SqliteTransaction& operator=(SqliteTransaction&&) = delete;
    ~SqliteTransaction();

    std::expected<void, std::string> commit();

private:
    explicit SqliteTransaction(SqliteDatabase& db) : db_(&db) {}
    SqliteDatabase* db_ = nullptr;
};

}  // namespace orvane
