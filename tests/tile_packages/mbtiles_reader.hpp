#pragma once
// Reads back an MBTiles file written by the package reader: every tile by
// "zoom/column/tms row" and the metadata rows in the order written.

#include <sqlite3.h>

#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace orvane::testing {

struct MbtilesContent {
    std::map<std::string, std::string> tiles;
    std::vector<std::pair<std::string, std::string>> metadata;

    std::string meta(const std::string& name) const {
        for (const auto& [key, value] : metadata) {
            if (key == name) return value;
        }
        return "<missing>";
    }
};

inline MbtilesContent read_mbtiles(const std::filesystem::path& path) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        throw std::runtime_error("cannot open " + path.string());
    }
    MbtilesContent content;
    auto query = [&](const char* sql, auto row) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK) {
            sqlite3_close(db);
            throw std::runtime_error(sql);
        }
        while (sqlite3_step(statement) == SQLITE_ROW) row(statement);
        sqlite3_finalize(statement);
    };
    auto text = [](sqlite3_stmt* s, int column) {
        const auto* bytes = static_cast<const char*>(sqlite3_column_blob(s, column));
        return std::string(bytes == nullptr ? "" : bytes, sqlite3_column_bytes(s, column));
    };
    query("SELECT zoom_level, tile_column, tile_row, tile_data FROM tiles", [&](sqlite3_stmt* s) {
        const std::string key = std::to_string(sqlite3_column_int64(s, 0)) + "/" +
                                std::to_string(sqlite3_column_int64(s, 1)) + "/" +
                                std::to_string(sqlite3_column_int64(s, 2));
        content.tiles[key] = text(s, 3);
    });
    query("SELECT name, value FROM metadata ORDER BY rowid",
          [&](sqlite3_stmt* s) { content.metadata.emplace_back(text(s, 0), text(s, 1)); });
    sqlite3_close(db);
    return content;
}

}  // namespace orvane::testing
