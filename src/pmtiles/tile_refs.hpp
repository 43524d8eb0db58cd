#pragma once
// The tiles of an archive as references to their contents, 16 bytes each,
// gathered in lanes like the tile bytes (one a producer thread mostly has to
// itself), each lane sorted and written out as a run to a file without a
// name in the work folder when full; read back at the end as one stream in
// tile-ID order, the runs merged through a window each.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "pmtiles/spill_file.hpp"

namespace orvane::pmtiles {

#pragma pack(push, 4)
struct TileRef {
    std::uint64_t id;
    std::uint32_t content;  // the writer's own number of the content
    std::uint32_t order;    // when it was given: of one address the last one given stays
};
#pragma pack(pop)

class TileRefs {
public:
    // At most `budget` bytes of references wait in memory, shared by `lanes`.
    TileRefs(std::filesystem::path folder, std::size_t budget, std::size_t lanes);

    // Thread-safe. Fails when a run cannot be written.
    std::expected<void, std::string> add(const TileRef& ref);

    // Writes out what the lanes still hold, once no more tiles come.
    std::expected<void, std::string> settle();

    std::uint64_t size() const { return count_; }

    // After `settle`: the references by tile ID, of one ID in the order
    // given; nothing once all are read.
    std::expected<std::optional<TileRef>, std::string> next();

private:
    struct Lane {
        std::mutex mutex;
        std::vector<TileRef> refs;
    };
    struct Run {
        std::uint64_t start = 0, count = 0;  // where in the file, how many
        std::uint64_t read = 0;              // taken from the file so far
        std::vector<TileRef> window;
        std::size_t at = 0;                  // next in the window
    };

    std::expected<void, std::string> write_run(Lane& lane);
    std::expected<bool, std::string> fill(Run& run);
    void push(std::size_t run);

    SpillFile file_;
    const std::size_t lane_refs_;
    std::vector<std::unique_ptr<Lane>> lanes_;
    std::mutex runs_mutex_;
    std::vector<Run> runs_;
    std::uint64_t count_ = 0;
    std::size_t window_refs_ = 0;
    // The merge: the run of the smallest reference first.
    std::vector<std::size_t> heap_;
    bool merging_ = false;
};

}  // namespace orvane::pmtiles
