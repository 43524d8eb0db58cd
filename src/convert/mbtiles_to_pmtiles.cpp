#include "convert/mbtiles_to_pmtiles.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "base/usable_cores.hpp"
#include "convert/mbtiles_archive_info.hpp"
#include "base/sqlite.hpp"
#include "pmtiles/writer.hpp"

namespace orvane {

namespace {

namespace fs = std::filesystem;

constexpr std::int64_t kRowsPerTask = 8192;
constexpr unsigned kMaxReaders = 12;
// Each reader goes through its rows once: a page cache of 128 KiB holds the
// path down the tree, and pages of the file are not mapped (mapped pages
// would count as the process's own memory).
constexpr const char* kReaderPragmas = "PRAGMA cache_size = -128; PRAGMA mmap_size = 0; PRAGMA temp_store = MEMORY;";

struct Plan {
    bool by_rowid = false;            // a table: readers take ranges of rows
    std::int64_t first = 0, last = -1;  // its rowids
    std::int64_t tiles = 0;           // rows to read, for the progress
};

SqliteStmt prepare(sqlite3* db, const std::string& sql) {
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &raw, nullptr) != SQLITE_OK) {
        sqlite3_finalize(raw);
        return nullptr;
    }
    return SqliteStmt(raw);
}

std::string zoom_filter(const std::optional<ZoomSpan>& keep) {
    if (!keep) return "";
    return " AND zoom_level BETWEEN " + std::to_string(keep->min) + " AND " + std::to_string(keep->max);
}

std::expected<Plan, std::string> plan(sqlite3* db, const std::string& shown, const std::optional<ZoomSpan>& keep) {
    auto unreadable = [&] { return "couldn't read the tiles of " + shown + ": " + sqlite3_errmsg(db); };
    Plan p;
    SqliteStmt kind = prepare(db, "SELECT type FROM sqlite_master WHERE name = 'tiles'");
    if (!kind) return std::unexpected(unreadable());
    if (sqlite3_step(kind.get()) == SQLITE_ROW) {
        const auto* type = sqlite3_column_text(kind.get(), 0);
        p.by_rowid = type && std::string(reinterpret_cast<const char*>(type)) == "table";
    }
    if (p.by_rowid) {
        SqliteStmt range = prepare(db, "SELECT min(rowid), max(rowid) FROM tiles");
        if (range && sqlite3_step(range.get()) == SQLITE_ROW && sqlite3_column_type(range.get(), 0) != SQLITE_NULL) {
            p.first = sqlite3_column_int64(range.get(), 0);
            p.last = sqlite3_column_int64(range.get(), 1);
        } else if (!range) {
            p.by_rowid = false;  // a table without rowids
        }
    }
    SqliteStmt count = prepare(db, "SELECT count(*) FROM tiles WHERE 1" + zoom_filter(keep));
    if (!count || sqlite3_step(count.get()) != SQLITE_ROW) return std::unexpected(unreadable());
    p.tiles = sqlite3_column_int64(count.get(), 0);
    // Row numbers far apart (rows deleted, or numbers set by hand) would make
    // ranges with next to nothing in them: one reader goes through the table.
    if (p.by_rowid && !keep && (p.last - p.first) / 16 > p.tiles + kRowsPerTask) p.by_rowid = false;
    return p;
}

class Readers {
public:
    Readers(const fs::path& file, const std::string& shown, const Plan& plan, const std::optional<ZoomSpan>& keep,
            pmtiles::Writer& writer)
        : file_(file), shown_(shown), plan_(plan), keep_(keep), writer_(writer) {}

    void run(unsigned count, const PackProgress& progress) {
        const std::int64_t tasks = plan_.by_rowid ? (plan_.last - plan_.first) / kRowsPerTask + 1 : 1;
        count = static_cast<unsigned>(std::clamp<std::int64_t>(tasks, 1, count));
        std::vector<std::jthread> threads;
        for (unsigned i = 0; i < count; ++i) threads.emplace_back([this, tasks] { read(tasks); });
        for (;;) {
            if (finished_.load() == count) break;
            if (progress.cancelled()) stop_ = true;
            const double share = plan_.tiles > 0 ? static_cast<double>(read_.load()) / static_cast<double>(plan_.tiles) : 1.0;
            progress.report(kReadingShare * std::min(1.0, share));
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }

    const std::string& error() const { return error_; }
    bool stopped() const { return stop_; }

private:
    void fail(std::string text) {
        std::lock_guard lock(mutex_);
        if (error_.empty()) error_ = std::move(text);
        stop_ = true;
    }

    void read(std::int64_t tasks) {
        read_tasks(tasks);
        ++finished_;
    }

    void read_tasks(std::int64_t tasks) {
        auto db = open_sqlite(file_, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX);
        if (!db) return fail("couldn't open " + shown_ + ": " + db.error());
        sqlite3_exec(db->get(), kReaderPragmas, nullptr, nullptr, nullptr);
        std::string sql = "SELECT zoom_level, tile_column, tile_row, tile_data FROM tiles WHERE 1" + zoom_filter(keep_);
        if (plan_.by_rowid) sql += " AND rowid BETWEEN ?1 AND ?2";
        SqliteStmt s = prepare(db->get(), sql);
        if (!s) return fail("couldn't read the tiles of " + shown_ + ": " + sqlite3_errmsg(db->get()));
        for (std::int64_t task; !stop_ && (task = next_task_.fetch_add(1)) < tasks;) {
            if (plan_.by_rowid) {
                const std::int64_t from = plan_.first + task * kRowsPerTask;
                sqlite3_bind_int64(s.get(), 1, from);
                sqlite3_bind_int64(s.get(), 2, from + kRowsPerTask - 1);
            }
            if (!read_rows(db->get(), s.get())) return;
            sqlite3_reset(s.get());
        }
    }

    bool read_rows(sqlite3* db, sqlite3_stmt* s) {
        std::int64_t since_count = 0;
        int rc;
        while (!stop_ && (rc = sqlite3_step(s)) == SQLITE_ROW) {
            const std::int64_t z = sqlite3_column_int64(s, 0);
            const std::int64_t x = sqlite3_column_int64(s, 1);
            const std::int64_t row = sqlite3_column_int64(s, 2);
            const auto* bytes = static_cast<const char*>(sqlite3_column_blob(s, 3));
            const auto length = static_cast<std::size_t>(sqlite3_column_bytes(s, 3));
            const bool inside = z >= 0 && z <= pmtiles::kMaxZoom && x >= 0 && row >= 0 &&
                                x < (std::int64_t{1} << z) && row < (std::int64_t{1} << z);
            if (!inside) {
                fail("couldn't pack " + shown_ + ": it holds a tile outside its zoom level: " + std::to_string(z) + "/" +
                     std::to_string(x) + "/" + std::to_string(row));
                return false;
            }
            const auto y = static_cast<std::uint32_t>((std::int64_t{1} << z) - 1 - row);
            if (auto added = writer_.add(static_cast<int>(z), static_cast<std::uint32_t>(x), y, {bytes, length});
                !added) {
                fail("couldn't pack " + shown_ + ": " + added.error());
                return false;
            }
            if (++since_count == 256) {
                read_ += since_count;
                since_count = 0;
            }
        }
        read_ += since_count;
        if (stop_) return false;
        if (rc != SQLITE_DONE) {
            fail("couldn't read the tiles of " + shown_ + ": " + sqlite3_errmsg(db));
            return false;
        }
        return true;
    }

    const fs::path& file_;
    const std::string& shown_;
    const Plan& plan_;
    const std::optional<ZoomSpan>& keep_;
    pmtiles::Writer& writer_;
    std::atomic<std::int64_t> next_task_{0};
    std::atomic<std::int64_t> read_{0};
    std::atomic<unsigned> finished_{0};
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::string error_;
};

}  // namespace

std::expected<void, std::string> mbtiles_to_pmtiles(const fs::path& mbtiles, const std::string& source,
                                                    const fs::path& target, const fs::path& work,
                                                    const std::optional<ZoomSpan>& keep, const PackProgress& progress) {
    const std::string shown = "\u201C" + source + "\u201D";
    auto db = open_sqlite(mbtiles, SQLITE_OPEN_READONLY);
    if (!db) return std::unexpected("couldn't open " + shown + ": " + db.error());
    auto info = mbtiles_archive_info(db->get(), source);
    if (!info) return std::unexpected(info.error());
    auto layout = plan(db->get(), shown, keep);
    if (!layout) return std::unexpected(layout.error());
    db->reset();

    pmtiles::Writer writer({work});
    Readers readers(mbtiles, shown, *layout, keep, writer);
    readers.run(std::min(kMaxReaders, usable_cores()), progress);
    if (!readers.error().empty()) return std::unexpected(readers.error());
    if (readers.stopped() || progress.cancelled()) return std::unexpected("cancelled");
    progress.report(kReadingShare);

    auto written = writer.finish(
        *info, target, [&](double f) { progress.report(kReadingShare + (1.0 - kReadingShare) * f); },
        progress.cancelled);
    if (!written) {
        if (written.error() == "cancelled") return std::unexpected("cancelled");
        if (written.error() == "there are no tiles to write") {
            return std::unexpected("couldn't pack " + shown + ": it holds no tiles.");
        }
        return std::unexpected("couldn't pack " + shown + ": " + written.error());
    }
    return {};
}

}  // namespace orvane
