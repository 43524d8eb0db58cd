// Our one way of opening an SQLite file: a name is a file name, never a URI,
// even where the library is built to read "file:" names as URIs.

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <functional>
#include <utility>

#include "base/sqlite.hpp"
#include "support/temp_dir.hpp"

namespace orvane {
namespace {

namespace fs = std::filesystem;

// Both ways in: the handle opener and the writer's connection.
TEST(SqliteOpen, ANameStartingWithFileIsThatFile) {
    const auto by_handle = [](const fs::path& name) -> std::expected<void, std::string> {
        auto db = open_sqlite(name, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
        if (!db) return std::unexpected(db.error());
        if (sqlite3_exec(db->get(), "CREATE TABLE t (x)", nullptr, nullptr, nullptr) != SQLITE_OK) {
            return std::unexpected(std::string(sqlite3_errmsg(db->get())));
        }
        return {};
    };
    const auto by_connection = [](const fs::path& name) -> std::expected<void, std::string> {
        auto db = SqliteDatabase::open(name);
        if (!db) return std::unexpected(db.error());
        return db->exec("CREATE TABLE t (x)");
    };
    using Opener = std::function<std::expected<void, std::string>(const fs::path&)>;
    for (const auto& [label, open_and_write] :
         {std::pair{"open_sqlite", Opener(by_handle)}, std::pair{"SqliteDatabase", Opener(by_connection)}}) {
        SCOPED_TRACE(label);
        TempDir dir;
        const fs::path before = fs::current_path();
        fs::current_path(dir.path());
        // As a URI this would be an in-memory database and leave no file.
        const fs::path name = "file:t.db?mode=memory";
        const auto written = open_and_write(name);
        const bool made = fs::exists(dir.path() / name);
        fs::current_path(before);
        ASSERT_TRUE(written) << written.error();
        EXPECT_TRUE(made);
    }
}

}  // namespace
}  // namespace orvane
