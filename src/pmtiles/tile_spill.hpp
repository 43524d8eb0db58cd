#pragma once
// Where the bytes of an archive's distinct tiles wait until they are written
// in tile-ID order: in memory up to a budget, then in sorted runs, files
// without a name in the work folder (they vanish with the last descriptor,
// whatever ends the process), read back at the end in the order of the
// archive. At most two budgets of bytes are held at once: while one run is
// being written, tiles gather in the next buffer, and a producer that fills
// it waits for the run.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <expected>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "base/unique_fd.hpp"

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
    TileSpill(std::filesystem::path folder, std::size_t budget);

    // Keeps a copy of `bytes`, the content of `c`; `key` orders the runs.
    // Thread-safe. Fails when a run cannot be written (then every later
    // call fails the same way).
    std::expected<void, std::string> keep(std::uint64_t key, StoredContent& c, std::string_view bytes);

    // Waits for the run being written; the first failure of any run. For
    // the end, once no more tiles come: the buffers runs were written from go.
    std::expected<void, std::string> settle();

    // Appends the bytes of `c` to `out`. Not thread-safe: for the end, when
    // producers are done. Sequential in each run when asked in key order.
    std::expected<void, std::string> append(const StoredContent& c, std::string& out);

    std::size_t runs() const { return runs_.size(); }

private:
    struct Pending {
        std::uint64_t key;
        StoredContent* content;
        std::uint64_t at;
        std::uint32_t length;
    };
    struct Run {
        UniqueFd fd;
        std::string window;
        std::uint64_t window_start = 0;
    };

    std::expected<void, std::string> write_run(Run& run, std::size_t index, const std::string& bytes,
                                               std::vector<Pending>& pending);
    std::expected<UniqueFd, std::string> open_run() const;

    const std::filesystem::path folder_;
    const std::size_t budget_;
    std::mutex mutex_;
    std::condition_variable written_;
    bool writing_ = false;
    std::string error_;
    std::string buffer_;
    std::vector<Pending> pending_;
    // What the run being written holds (only the writer of a run touches
    // these), and its staging of writes.
    std::string spare_;
    std::vector<Pending> spare_pending_;
    std::string chunk_;
    std::deque<Run> runs_;
};

}  // namespace orvane::pmtiles
