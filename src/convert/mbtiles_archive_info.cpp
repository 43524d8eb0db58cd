#include "convert/mbtiles_archive_info.hpp"

#include <nlohmann/json.hpp>

#include <array>
#include <charconv>
#include <map>
#include <optional>
#include <sstream>

#include "base/sqlite.hpp"
#include "convert/tile_signature.hpp"

namespace orvane {

namespace {

// Numbers separated by commas, as "bounds" and "center" hold them.
template <std::size_t N>
std::optional<std::array<double, N>> numbers(const std::string& text) {
    std::array<double, N> out{};
    std::stringstream in(text);
    std::string part;
    for (std::size_t i = 0; i < N; ++i) {
        if (!std::getline(in, part, ',')) return std::nullopt;
        try {
            std::size_t used = 0;
            out[i] = std::stod(part, &used);
        } catch (const std::exception&) {
            return std::nullopt;
        }
    }
    return out;
}

std::optional<pmtiles::TileType> declared_type(const std::string& format) {
    if (format == "png") return pmtiles::png;
    if (format == "jpg" || format == "jpeg") return pmtiles::jpeg;
    if (format == "webp") return pmtiles::webp;
    if (format == "avif") return pmtiles::avif;
    if (format == "pbf" || format == "mvt") return pmtiles::mvt;
    return std::nullopt;
}

std::string column_text(sqlite3_stmt* s, int column) {
    const auto* text = sqlite3_column_text(s, column);
    return text ? std::string(reinterpret_cast<const char*>(text), static_cast<std::size_t>(sqlite3_column_bytes(s, column)))
                : std::string();
}

// The first bytes of one tile, for the kind of tiles a file does not name.
std::optional<TileKind> first_tile_kind(sqlite3* db) {
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT tile_data FROM tiles WHERE length(tile_data) > 0 LIMIT 1", -1, &raw,
                           nullptr) != SQLITE_OK) {
        sqlite3_finalize(raw);
        return std::nullopt;
    }
    SqliteStmt s(raw);
    if (sqlite3_step(s.get()) != SQLITE_ROW) return std::nullopt;
    const auto* bytes = static_cast<const char*>(sqlite3_column_blob(s.get(), 0));
    return tile_kind({bytes, static_cast<std::size_t>(sqlite3_column_bytes(s.get(), 0))});
}

}  // namespace

std::expected<pmtiles::ArchiveInfo, std::string> mbtiles_archive_info(sqlite3* db, const std::string& name) {
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT name, value FROM metadata", -1, &raw, nullptr) != SQLITE_OK) {
        sqlite3_finalize(raw);
        return std::unexpected("couldn't read the metadata of \u201C" + name + "\u201D: " + sqlite3_errmsg(db));
    }
    SqliteStmt s(raw);
    std::map<std::string, std::string> rows;
    int rc;
    while ((rc = sqlite3_step(s.get())) == SQLITE_ROW) rows[column_text(s.get(), 0)] = column_text(s.get(), 1);
    if (rc != SQLITE_DONE) {
        return std::unexpected("couldn't read the metadata of \u201C" + name + "\u201D: " + sqlite3_errmsg(db));
    }

    return archive_info(rows, first_tile_kind(db));
}

pmtiles::ArchiveInfo archive_info(const std::map<std::string, std::string>& rows, std::optional<TileKind> seen) {
    pmtiles::ArchiveInfo info;
    nlohmann::json metadata = nlohmann::json::object();
    for (const auto& [key, value] : rows) {
        if (key == "bounds" || key == "center" || key == "scheme" || key == "json") continue;
        metadata[key] = value;
    }
    if (auto json = rows.find("json"); json != rows.end()) {
        const nlohmann::json extra = nlohmann::json::parse(json->second, nullptr, false);
        if (extra.is_object()) {
            for (const auto& [key, value] : extra.items()) metadata[key] = value;
        }
    }
    info.metadata = metadata.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    if (auto b = rows.find("bounds"); b != rows.end()) info.place.bounds = numbers<4>(b->second);
    if (auto c = rows.find("center"); c != rows.end()) info.place.centre = numbers<3>(c->second);

    const auto format = rows.find("format");
    const std::optional<pmtiles::TileType> declared =
        format == rows.end() ? std::nullopt : declared_type(format->second);
    if (declared) {
        info.tile_type = *declared;
        // Vector tiles are kept gzip-compressed in MBTiles, as a rule.
        info.tile_compression = *declared == pmtiles::mvt && (!seen || seen->compression == 2)
                                    ? pmtiles::gzip_compression
                                    : pmtiles::no_compression;
    } else if (seen) {
        info.tile_type = seen->type;
        info.tile_compression = seen->compression;
    }
    return info;
}

}  // namespace orvane
