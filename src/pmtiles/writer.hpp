#pragma once
// Writes a PMTiles v3 archive from tiles given in any order by any number of
// threads. Identical contents are stored once (found by hash, their bytes
// compared); the tile data is written in
// tile-ID order (clustered), consecutive IDs of one content as one entry;
// the directories and the metadata are gzip-compressed. Memory holds about
// 30 bytes a distinct content (its hash while tiles come, where it lies
// after), the directory as it will be written (a few bytes an entry) and a
// spill budget of tile bytes and references; the rest waits in sorted runs
// in the work folder.

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "pmtiles/bounds.hpp"
#include "pmtiles/header.hpp"

namespace orvane::pmtiles {

struct WriterOptions {
    std::filesystem::path work_folder;        // where the sorted runs go
    std::size_t spill_budget = 8u << 20;      // tile bytes held in memory (a quarter more for references)
    std::size_t root_room = kRootLimit - kHeaderSize;
    unsigned threads = 0;                     // 0: every processor
    // Bits of a content's hash that tell contents apart; fewer than 96 only
    // to make different tiles share a hash on purpose.
    unsigned hash_bits = 96;
};

// What the source says of its tiles.
struct ArchiveInfo {
    std::uint8_t tile_type = unknown_type;
    std::uint8_t tile_compression = no_compression;
    std::string metadata = "{}";  // JSON text
    Place place;
};

struct ArchiveSummary {
    std::uint64_t addressed_tiles = 0, tile_entries = 0, tile_contents = 0;
};

class Writer {
public:
    explicit Writer(WriterOptions options);
    ~Writer();
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    // Adds the tile at zoom `z`, column `x` and row `y` counted from the
    // north. Thread-safe. A tile of 0 bytes is no tile and is left out; of a
    // tile given twice the one given last stays. Fails for a tile outside its level
    // or when the work folder cannot take the tiles set aside.
    std::expected<void, std::string> add(int z, std::uint32_t x, std::uint32_t y, std::string_view bytes);

    // Writes the archive at `target` (through "<target>.part", renamed when
    // complete and synced). `progress` gets the fraction of the writing done;
    // `cancelled` is asked as it goes and stops it with "cancelled". Fails
    // with "there are no tiles to write" when no tile was added. Call once,
    // after every add has returned.
    std::expected<ArchiveSummary, std::string> finish(const ArchiveInfo& info, const std::filesystem::path& target,
                                                      const std::function<void(double)>& progress,
                                                      const std::function<bool()>& cancelled);

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace orvane::pmtiles
