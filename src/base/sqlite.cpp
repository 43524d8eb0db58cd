#include "base/sqlite.hpp"

#include <climits>

namespace orvane {

namespace {

// A statement's error text, taken from its connection.
std::string statement_error(sqlite3_stmt* statement) {
    return sqlite3_errmsg(sqlite3_db_handle(statement));
}

}  // namespace

std::string sqlite_file_name(const std::filesystem::path& file) {
    const std::string name = file.string();
    return name.starts_with("file:") ? "./" + name : name;
}

std::expected<SqliteDb, std::string> open_sqlite(const std::filesystem::path& file, int flags,
                                                 int busy_timeout_ms) {
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(sqlite_file_name(file).c_str(), &raw, flags, nullptr);
    SqliteDb db(raw);
    if (rc != SQLITE_OK) return std::unexpected(std::string(raw ? sqlite3_errmsg(raw) : sqlite3_errstr(rc)));
    sqlite3_busy_timeout(raw, busy_timeout_ms);
    return db;
}

SqliteStatement& SqliteStatement::operator=(SqliteStatement&& other) noexcept {
    if (this != &other) {
        finalize();
        statement_ = other.statement_;
        other.statement_ = nullptr;
    }
    return *this;
}

void SqliteStatement::finalize() {
    if (statement_ != nullptr) sqlite3_finalize(statement_);
    statement_ = nullptr;
}

std::expected<void, std::string> SqliteStatement::step_and_reset() {
    const int rc = sqlite3_step(statement_);
    if (rc != SQLITE_DONE && rc != SQLITE_ROW) {
        std::string error = statement_error(statement_);
        sqlite3_reset(statement_);
        return std::unexpected(std::move(error));
    }
    sqlite3_reset(statement_);
    return {};
}

std::expected<void, std::string> SqliteStatement::run(std::int64_t a, std::int64_t b,
                                                      std::int64_t c,
                                                      std::span<const unsigned char> blob) {
    if (blob.size() > static_cast<std::size_t>(INT_MAX)) {
        return std::unexpected(std::string(sqlite3_errstr(SQLITE_TOOBIG)));
    }
    // SQLITE_STATIC: the bytes stay valid until the step is over, so they are
    // bound where they lie, without a copy.
    if (sqlite3_bind_int64(statement_, 1, a) != SQLITE_OK ||
        sqlite3_bind_int64(statement_, 2, b) != SQLITE_OK ||
        sqlite3_bind_int64(statement_, 3, c) != SQLITE_OK ||
        sqlite3_bind_blob(statement_, 4, blob.data(), static_cast<int>(blob.size()),
                          SQLITE_STATIC) != SQLITE_OK) {
        return std::unexpected(statement_error(statement_));
    }
    return step_and_reset();
}

std::expected<void, std::string> SqliteStatement::run(std::string_view a, std::string_view b) {
    if (sqlite3_bind_text(statement_, 1, a.data(), static_cast<int>(a.size()), SQLITE_TRANSIENT) !=
            SQLITE_OK ||
        sqlite3_bind_text(statement_, 2, b.data(), static_cast<int>(b.size()), SQLITE_TRANSIENT) !=
            SQLITE_OK) {
        return std::unexpected(statement_error(statement_));
    }
    return step_and_reset();
}

std::expected<SqliteDatabase, std::string> SqliteDatabase::open(const std::filesystem::path& path) {
    auto db = open_sqlite(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX);
    if (!db) return std::unexpected(db.error());
    return SqliteDatabase(db->release());
}

SqliteDatabase::~SqliteDatabase() {
    if (db_ != nullptr) sqlite3_close_v2(db_);
}

std::expected<void, std::string> SqliteDatabase::exec(const char* sql) {
    char* message = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &message) != SQLITE_OK) {
        std::string error = message != nullptr ? message : sqlite3_errmsg(db_);
        sqlite3_free(message);
        return std::unexpected(std::move(error));
    }
    return {};
}

std::expected<SqliteStatement, std::string> SqliteDatabase::prepare(std::string_view sql) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &statement, nullptr) !=
        SQLITE_OK) {
        sqlite3_finalize(statement);
        return std::unexpected(error());
    }
    return SqliteStatement(statement);
}

std::string SqliteDatabase::error() const { return sqlite3_errmsg(db_); }

std::expected<SqliteTransaction, std::string> SqliteTransaction::begin(SqliteDatabase& db) {
    if (auto begun = db.exec("BEGIN DEFERRED"); !begun) return std::unexpected(begun.error());
    return SqliteTransaction(db);
}

SqliteTransaction::~SqliteTransaction() {
    if (db_ != nullptr) (void)db_->exec("ROLLBACK");
}

std::expected<void, std::string> SqliteTransaction::commit() {
    auto committed = db_->exec("COMMIT");
    if (committed) db_ = nullptr;
    return committed;
}

}  // namespace orvane
