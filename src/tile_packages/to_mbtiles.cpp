#include "tile_packages/to_mbtiles.hpp"

#include <algorithm>
#include <optional>
#include <vector>

#include "base/final_component.hpp"
#include "base/remove_quietly.hpp"
#include "tile_packages/bounds_wgs84.hpp"
#include "tile_packages/bundle_entry.hpp"
#include "tile_packages/bundle_name.hpp"
#include "tile_packages/bundle_tiles.hpp"
#include "tile_packages/load_package.hpp"
#include "tile_packages/mbtiles_schema.hpp"
#include "tile_packages/sqlite_db.hpp"

namespace orvane::tile_packages {

namespace {

// What is gathered while tiles are written, for the metadata rows.
struct Written {
    std::uint64_t count = 0;
    std::optional<std::string> format;
    std::optional<TileExtent> extent;  // at the highest level
};

std::vector<std::string> bundle_entries(const Archive& archive) {
    std::vector<std::string> bundles;
    for (const std::string& name : archive.names()) {
        if (is_bundle_entry(name)) bundles.push_back(name);
    }
    return bundles;
}

// Only bundles of the levels that validation accepted are read: any other
// level's resolution was never checked, and its tiles would lie outside the
// zoom range the metadata announces.
bool accepted_level(const Scheme& scheme, std::uint32_t level) {
    return std::ranges::any_of(scheme.lods, [level](const Lod& lod) { return lod.level == level; });
}

Bytes as_bytes(const EntryBytes& entry) {
    return {reinterpret_cast<const unsigned char*>(entry.data()), entry.size()};
}

void widen(std::optional<TileExtent>& extent, std::uint32_t column, std::uint32_t row) {
    if (!extent) {
        extent = TileExtent{column, row, column, row};
        return;
    }
    extent->min_col = std::min(extent->min_col, column);
    extent->max_col = std::max(extent->max_col, column);
    extent->min_row = std::min(extent->min_row, row);
    extent->max_row = std::max(extent->max_row, row);
}

std::expected<void, std::string> write_bundle(const Archive& archive, const std::string& name,
                                              const BundleAddress& address, std::uint32_t highest,
                                              SqliteStatement& insert, Written& written) {
    auto index = read_entry_prefix(archive, index_entry_name(name), kIndexBytes);
    if (!index) return std::unexpected(index.error());
    auto bundle = read_entry(archive, name);
    if (!bundle) return std::unexpected(bundle.error());
    // Levels below 32 (see accepted_level's caller), so the flip fits 64 bits.
    const std::int64_t last_row = (std::int64_t{1} << address.level) - 1;
    return visit_bundle_tiles(
        address, as_bytes(*index), as_bytes(*bundle),
        [&](std::uint32_t column, std::uint32_t row, Bytes data) -> std::expected<void, std::string> {
            auto inserted = insert.run(address.level, column, last_row - row, data);
            if (!inserted) return std::unexpected("writing tile: " + inserted.error());
            ++written.count;
            if (!written.format) written.format = tile_format(data);
            if (address.level == highest) widen(written.extent, column, row);
            return {};
        });
}

std::expected<void, std::string> write_metadata(SqliteDatabase& db, const std::string& input,
                                                const LevelRange& levels, const Written& written) {
    auto insert = db.prepare("INSERT INTO metadata (name, value) VALUES (?1, ?2)");
    if (!insert) return std::unexpected("writing metadata: " + insert.error());
    const std::pair<std::string_view, std::string> rows[] = {
        {"name", tileset_name(input)},
        {"format", *written.format},
        {"type", "overlay"},
        {"version", "1.2"},
        {"minzoom", std::to_string(levels.lowest)},
        {"maxzoom", std::to_string(levels.highest)},
        {"bounds", bounds_wgs84(written.extent, levels.highest)},
    };
    for (const auto& [name, value] : rows) {
        if (auto done = insert->run(name, value); !done) {
            return std::unexpected("writing metadata: " + done.error());
        }
    }
    return {};
}

}  // namespace

std::expected<std::uint64_t, std::string> to_mbtiles(const std::string& input,
                                                     const std::filesystem::path& output,
                                                     const std::function<void(double)>& progress,
                                                     const std::function<bool()>& cancelled) {
    auto package = load_package(input);
    if (!package) return std::unexpected(package.error());
    const std::vector<std::string> bundles = bundle_entries(package->archive);
    if (bundles.empty()) return std::unexpected(std::string(kNoBundles));

    remove_file_quietly(output);
    auto db = SqliteDatabase::open(output);
    if (!db) return std::unexpected("can't create MBTiles: " + db.error());
    if (auto schema = db->exec(kMbtilesSchema); !schema) {
        return std::unexpected("MBTiles schema: " + schema.error());
    }
    auto transaction = SqliteTransaction::begin(*db);
    if (!transaction) return std::unexpected(transaction.error());
    auto insert = db->prepare(kTileInsert);
    if (!insert) return std::unexpected(insert.error());

    Written written;
    const std::uint32_t highest = package->levels.highest;
    for (std::size_t k = 0; k < bundles.size(); ++k) {
        if (cancelled()) return std::unexpected("cancelled");
        const std::optional<BundleAddress> address = parse_bundle_name(bundles[k]);
        if (!address || address->level >= 32 || !accepted_level(package->scheme, address->level)) {
            continue;
        }
        auto done = write_bundle(package->archive, bundles[k], *address, highest, *insert, written);
        if (!done) return std::unexpected(done.error());
        progress(static_cast<double>(k + 1) / static_cast<double>(bundles.size()) * 0.7);
    }
    insert->finalize();
    if (written.count == 0) {
        return std::unexpected("no tiles could be read from this .tpk (it may be empty or corrupt).");
    }
    if (auto meta = write_metadata(*db, input, package->levels, written); !meta) {
        return std::unexpected(meta.error());
    }
    if (auto committed = transaction->commit(); !committed) {
        return std::unexpected("committing MBTiles: " + committed.error());
    }
    return written.count;
}

}  // namespace orvane::tile_packages
