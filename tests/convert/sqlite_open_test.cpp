// Our one way of opening an SQLite file: a name is a file name, never a URI,
// even where the library is built to read "file:" names as URIs.

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "base/sqlite.hpp"
#include "support/temp_dir.hpp"

namespace orvane {
namespace {

namespace fs = std::filesystem;

TEST(SqliteOpen, ANameStartingWithFileIsThatFile) {
    TempDir dir;
    const fs::path before = fs::current_path();
    fs::current_path(dir.path());
    // As a URI this would be an in-memory database and leave no file.
    const fs::path name = "file:t.db?mode=memory";
    {
        auto db = open_sqlite(name, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
        ASSERT_TRUE(db) << db.error();
        ASSERT_EQ(sqlite3_exec(db->get(), "CREATE TABLE t (x)", nullptr, nullptr, nullptr), SQLITE_OK);
    }
    const bool made = fs::exists(dir.path() / name);
    fs::current_path(before);
    EXPECT_TRUE(made);
}

}  // namespace
}  // namespace orvane
