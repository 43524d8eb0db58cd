#pragma once
// Where the bytes of an archive's distinct tiles wait until they are written
// in tile-ID order: in lanes of memory, one a producer thread mostly has to
// itself, each up to its share of a budget; a full lane is sorted by key and
// written out as a run into a file without a name in the work folder, and
// every run is read back at the end, through a window each, in the order
// of the archive.

#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "pmtiles/spill_file.hpp"

namespace orvane::pmtiles {

// One distinct tile content: 12 bytes, one for each distinct tile.
#pragma pack(push, 4)
struct StoredContent {
    std::uint64_t location = 0;  // where its bytes wait (TileSpill's own code)
    std::uint32_t length = 0;
};
#pragma pack(pop)

class TileSpill {
public:
    // At most `budget` bytes of tiles wait in memory, shared by `lanes`.
    TileSpill(std::filesystem::path folder, std::size_t budget, std::size_t lanes);

    // Keeps a copy of `bytes`, the content of `c`; `key` orders the runs.
    // Thread-safe. Fails when a run cannot be written (then every later
    // call fails the same way).
    std::expected<void, std::string> keep(std::uint64_t key, StoredContent& c, std::string_view bytes);

    // Puts in `out` the bytes of `c`, wherever they wait (in a lane or in the
    // file), while tiles come. Thread-safe; a content numbered but not kept
    // yet is waited for. `c`'s location must lie 8-byte aligned.
    std::expected<void, std::string> read(const StoredContent& c, std::string& out);

    // The location of a content not kept yet.
    static constexpr std::uint64_t kNotKept = ~std::uint64_t{0};

    // Writes out what the lanes still hold, once no more tiles come; the
    // first failure of any run.
    std::expected<void, std::string> settle();

    // Where one reader of the runs stands, after `settle`: a window on each
    // run, all of them together about `budget` bytes. Readers of their own
    // read at once.
    class Reading {
        friend class TileSpill;
        struct Window {
            std::string bytes;
            std::uint64_t start = 0;
        };
        std::vector<Window> windows_;
        std::size_t size_ = 0;
    };
    Reading reading(std::size_t budget) const;

    // Appends the bytes of `c` to `out`, through `r`'s windows. Sequential in
    // each run when asked in key order.
    std::expected<void, std::string> append(const StoredContent& c, std::string& out, Reading& r) const;

    std::size_t runs() const { return runs_.size(); }

private:
    struct Pending {
        std::uint64_t key;
        StoredContent* content;
        std::uint64_t at;
        std::uint32_t length;
    };
    struct Lane {
        std::mutex mutex;
        std::string bytes;
        std::vector<Pending> pending;
    };
    struct Run {
        std::uint64_t start = 0, length = 0;
    };

    std::expected<void, std::string> write_run(Lane& lane);
    std::string failure();

    SpillFile file_;
    const std::size_t lane_budget_;
    std::vector<std::unique_ptr<Lane>> lanes_;
    std::mutex runs_mutex_;
    std::vector<Run> runs_;
    std::string error_;
    std::atomic<bool> failed_{false};
};

}  // namespace orvane::pmtiles
