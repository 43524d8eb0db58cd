#include "tile_packages/to_mbtiles.hpp"

#include <vector>

#include "base/remove_quietly.hpp"
#include "tile_packages/mbtiles_schema.hpp"
#include "tile_packages/package_metadata.hpp"
#include "base/sqlite.hpp"

namespace orvane::tile_packages {

namespace {

// Tiles into the MBTiles tile table, rows flipped to its TMS order; those
// of levels outside `keep` are left out.
class MbtilesSink final : public TileSink {
public:
    MbtilesSink(SqliteStatement& insert, const std::optional<ZoomSpan>& keep) : insert_(insert), keep_(keep) {}

    std::expected<void, std::string> put(std::uint32_t z, std::uint32_t x, std::uint32_t y,
                                         Bytes data) override {
        if (keep_ && (z < static_cast<std::uint32_t>(keep_->min) || z > static_cast<std::uint32_t>(keep_->max))) {
            return {};
        }
        ++kept_;
        // Zooms are at most 30 (validation), so the flip fits 64 bits.
        const std::int64_t last_row = (std::int64_t{1} << z) - 1;
        auto inserted = insert_.run(z, x, last_row - y, data);
        if (!inserted) return std::unexpected("writing tile: " + inserted.error());
        return {};
    }

    std::uint64_t kept() const { return kept_; }

private:
    SqliteStatement& insert_;
    const std::optional<ZoomSpan>& keep_;
    std::uint64_t kept_ = 0;
};

std::expected<void, std::string> write_metadata(SqliteDatabase& db, const std::string& input,
                                                const Package& package, const ReadReport& report,
                                                const std::optional<ZoomSpan>& keep) {
    auto insert = db.prepare("INSERT INTO metadata (name, value) VALUES (?1, ?2)");
    if (!insert) return std::unexpected("writing metadata: " + insert.error());
    for (auto [name, value] : package_metadata(input, package, report)) {
        if (keep && name == "minzoom") value = std::to_string(keep->min);
        if (keep && name == "maxzoom") value = std::to_string(keep->max);
        if (auto done = insert->run(name, value); !done) {
            return std::unexpected("writing metadata: " + done.error());
        }
    }
    return {};
}

std::string plural(std::uint64_t count, const char* one, const char* many) {
    return std::to_string(count) + (count == 1 ? one : many);
}

}  // namespace

std::expected<ReadReport, std::string> to_mbtiles(const std::string& input,
                                                  const std::filesystem::path& output,
                                                  const std::function<void(double)>& progress,
                                                  const std::function<bool()>& cancelled,
                                                  const std::optional<ZoomSpan>& keep) {
    auto package = load_package(input);
    if (!package) return std::unexpected(package.error());
    if (bundle_entries(*package).empty()) return std::unexpected(no_bundles_message(*package));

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

    MbtilesSink sink(*insert, keep);
    auto report = read_tiles(
        *package, sink,
        [&](std::size_t done, std::size_t total) {
            progress(static_cast<double>(done) / static_cast<double>(total) * 0.7);
        },
        cancelled);
    if (!report) return std::unexpected(report.error());
    insert->finalize();
    if (report->tiles == 0) {
        return std::unexpected("no tiles could be read from this " + package->noun +
                               " (it may be empty or corrupt).");
    }
    if (sink.kept() == 0) return std::unexpected("no tile of this " + package->noun + " lies in the levels asked for.");
    if (auto meta = write_metadata(*db, input, *package, *report, keep); !meta) {
        return std::unexpected(meta.error());
    }
    if (auto committed = transaction->commit(); !committed) {
        return std::unexpected("committing MBTiles: " + committed.error());
    }
    return *report;
}

std::string read_note(const ReadReport& report) {
    std::vector<std::string> sentences;
    if (report.damaged > 0) {
        sentences.push_back(plural(report.damaged, " damaged tile was left out.",
                                   " damaged tiles were left out."));
    }
    if (mixed_types(report)) {
        std::vector<std::string> kinds;
        if (report.png > 0) kinds.push_back(plural(report.png, " PNG", " PNG"));
        if (report.jpeg > 0) kinds.push_back(plural(report.jpeg, " JPEG", " JPEG"));
        if (report.webp > 0) kinds.push_back(plural(report.webp, " WebP", " WebP"));
        std::string list = kinds[0];
        for (std::size_t i = 1; i < kinds.size(); ++i) {
            list += (i + 1 == kinds.size() ? " and " : ", ") + kinds[i];
        }
        sentences.push_back("The package mixes image types (" + list +
                            " tiles); they are kept as stored.");
    }
    if (report.overlapping) {
        sentences.push_back(
            "Two bundles of the package cover the same tiles; the later one's tiles were kept.");
    }
    std::string note;
    for (const std::string& s : sentences) note += (note.empty() ? "" : " ") + s;
    return note;
}

}  // namespace orvane::tile_packages
