#include "pmtiles/writer.hpp"

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <limits>
#include <optional>
#include <thread>

#include "base/usable_cores.hpp"
#include "pmtiles/archive_file.hpp"
#include "pmtiles/content_hash.hpp"
#include "pmtiles/content_table.hpp"
#include "pmtiles/entry_list.hpp"
#include "pmtiles/gzip.hpp"
#include "pmtiles/layout.hpp"
#include "pmtiles/matched_contents.hpp"
#include "pmtiles/tile_id.hpp"
#include "pmtiles/tile_refs.hpp"
#include "pmtiles/tile_spill.hpp"

namespace orvane::pmtiles {

namespace {

constexpr unsigned kShardBits = 6;
constexpr unsigned kShards = 1u << kShardBits;
constexpr std::uint32_t kLocalMask = (1u << (32 - kShardBits)) - 1;
// The share of the progress the sorting and the directories take; the tile
// data fills the rest.
constexpr double kDirectoryShare = 0.05;

// The tiles' references and bytes gather in lanes, about one a producer:
// more than a few only make more, smaller runs.
constexpr unsigned kMostLanes = 8;
// The tile data is read back and written by up to 4 threads at once, each
// through windows on the runs (8 MiB for all of them) into pieces of 1 MiB.
constexpr unsigned kDataWriters = 4;
constexpr std::size_t kReadBack = 8u << 20;
constexpr std::size_t kPiece = 1u << 20;
// The bytes of matched contents kept for the next matches: 64 KiB a shard,
// 4 MiB in all.
constexpr std::size_t kMatchedBudget = 64u << 10;

struct Shard {
    std::mutex mutex;
    ContentTable table;
    ZoomExtents extents;
    MatchedContents matched{kMatchedBudget};
};

// The hash cut to `bits` (of the 96 that count).
ContentHash shortened(ContentHash hash, unsigned bits) {
    if (bits >= 96) return hash;
    hash[1] = bits <= 64 ? 0 : hash[1] & ((std::uint64_t{1} << (bits - 64)) - 1);
    if (bits < 64) hash[0] &= (std::uint64_t{1} << bits) - 1;
    return hash;
}

unsigned thread_count(unsigned asked) {
    if (asked > 0) return asked;
    return usable_cores();
}

}  // namespace

struct Writer::State {
    explicit State(WriterOptions o)
        : options(std::move(o)),
          threads(thread_count(options.threads)),
          spill(options.work_folder, options.spill_budget, std::min(threads, kMostLanes)),
          refs(options.work_folder, options.spill_budget / 4, std::min(threads, kMostLanes)) {}

    WriterOptions options;
    unsigned threads;
    std::array<Shard, kShards> shards;
    TileSpill spill;
    TileRefs refs;
    std::atomic<std::uint32_t> given{0};

    ContentTable& table(std::uint32_t ref) { return shards[ref >> (32 - kShardBits)].table; }
    StoredContent& content(std::uint32_t ref) { return table(ref).content(ref & kLocalMask); }
};

Writer::Writer(WriterOptions options) : state_(std::make_unique<State>(std::move(options))) {}
Writer::~Writer() = default;

std::expected<void, std::string> Writer::add(int z, std::uint32_t x, std::uint32_t y, std::string_view bytes) {
    const std::optional<std::uint64_t> id = tile_id(z, x, y);
    if (!id) {
        return std::unexpected("tile " + std::to_string(z) + "/" + std::to_string(x) + "/" + std::to_string(y) +
                               " lies outside its zoom level");
    }
    if (bytes.empty()) return {};
    if (bytes.size() > std::numeric_limits<std::uint32_t>::max()) {
        return std::unexpected("tile " + std::to_string(z) + "/" + std::to_string(x) + "/" + std::to_string(y) +
                               " is larger than 4 GiB");
    }
    const std::uint32_t order = state_->given.fetch_add(1, std::memory_order_relaxed);
    const ContentHash hash = shortened(content_hash(bytes), state_->options.hash_bits);
    const unsigned shard_index = static_cast<unsigned>(hash[0] & (kShards - 1));
    Shard& shard = state_->shards[shard_index];
    StoredContent* fresh = nullptr;
    std::uint32_t content = 0;
    {
        std::lock_guard lock(shard.mutex);
        if (shard.table.size() > kLocalMask) return std::unexpected("too many distinct tiles for one archive");
        // A content of the same hash is the same only with the same bytes.
        auto same = [&](std::uint32_t number) -> std::expected<bool, std::string> {
            if (const std::string* kept = shard.matched.find(number)) return *kept == bytes;
            thread_local std::string earlier;
            auto read = state_->spill.read(shard.table.content(number), earlier);
            const bool equal = read && earlier == bytes;
            // A large tile's copy does not stay with the thread.
            if (earlier.capacity() > (1u << 20)) std::string().swap(earlier);
            if (!read) return std::unexpected(read.error());
            if (equal) shard.matched.matched(number, bytes);
            return equal;
        };
        const auto found = shard.table.find_or_add(hash, static_cast<std::uint32_t>(bytes.size()), same);
        if (!found) return std::unexpected(found.error());
        const auto [index, added] = *found;
        if (added) fresh = &shard.table.content(index);
        content = (shard_index << (32 - kShardBits)) | index;
        shard.extents[z].add(x, y);
    }
    // Kept before anything else can fail: a producer that matches it waits for its bytes.
    if (fresh) {
        if (auto kept = state_->spill.keep(*id, *fresh, bytes); !kept) return kept;
    }
    return state_->refs.add({*id, content, order});
}

std::expected<ArchiveSummary, std::string> Writer::finish(const ArchiveInfo& info,
                                                          const std::filesystem::path& target,
                                                          const std::function<void(double)>& progress,
                                                          const std::function<bool()>& cancelled) {
    State& s = *state_;
    if (auto settled = s.spill.settle(); !settled) return std::unexpected(settled.error());
    if (auto settled = s.refs.settle(); !settled) return std::unexpected(settled.error());
    const unsigned threads = s.threads;

    ZoomExtents extents;
    for (Shard& shard : s.shards) {
        shard.table.stop_finding();
        for (int z = 0; z <= kMaxZoom; ++z) extents[z].add(shard.extents[z]);
    }
    // The tables were spread over the producers' allocator arenas: their
    // pages go back to the system rather than wait there beside the entries
    // that are made next.
    ::malloc_trim(0);
    if (cancelled()) return std::unexpected("cancelled");

    // The tiles in ID order: each new content is placed after the last, and
    // each tile extends the previous entry when it continues its run.
    std::vector<std::uint32_t> order;
    std::size_t contents = 0;
    for (const Shard& shard : s.shards) contents += shard.table.size();
    order.reserve(contents);
    ArchiveSummary summary;
    std::uint64_t data_length = 0;
    EntryList entries;
    std::optional<Entry> last;
    auto place = [&](const TileRef& ref) {
        ContentTable& table = s.table(ref.content);
        const std::uint32_t number = ref.content & kLocalMask;
        const std::uint32_t length = table.content(number).length;
        std::uint64_t offset = table.placed(number);
        if (offset == ContentTable::kNotPlaced) {
            offset = data_length;
            table.place(number, offset);
            data_length += length;
            order.push_back(ref.content);
        }
        ++summary.addressed_tiles;
        if (last && last->tile_id + last->run_length == ref.id && last->offset == offset &&
            last->run_length < std::numeric_limits<std::uint32_t>::max()) {
            ++last->run_length;
            return;
        }
        if (last) entries.push_back(*last);
        last = Entry{ref.id, offset, length, 1};
    };
    // Of one address only the last given: the references of one ID come in
    // the order given.
    std::optional<TileRef> held;
    for (std::uint64_t n = 1;; ++n) {
        auto ref = s.refs.next();
        if (!ref) return std::unexpected(ref.error());
        if (held && (!*ref || (*ref)->id != held->id)) place(*held);
        if (!*ref) break;
        held = **ref;
        if (n % (1u << 20) == 0 && cancelled()) return std::unexpected("cancelled");
    }
    if (last) entries.push_back(*last);
    if (entries.empty()) return std::unexpected("there are no tiles to write");
    summary.tile_entries = entries.size();
    summary.tile_contents = order.size();

    Header h;
    h.tile_type = info.tile_type;
    h.tile_compression = info.tile_compression;
    h.internal_compression = gzip_compression;
    h.clustered = true;
    h.addressed_tiles = summary.addressed_tiles;
    h.tile_entries = summary.tile_entries;
    h.tile_contents = summary.tile_contents;
    place_header(h, extents, info.place);

    const std::string metadata = gzip(info.metadata);
    Directories dirs = lay_out_directories(entries, s.options.root_room, threads);
    entries = EntryList();
    ::malloc_trim(0);
    h.root_offset = kHeaderSize;
    h.root_length = dirs.root.size();
    h.metadata_offset = h.root_offset + h.root_length;
    h.metadata_length = metadata.size();
    h.leaves_offset = h.metadata_offset + h.metadata_length;
    h.leaves_length = dirs.leaves.size();
    h.data_offset = h.leaves_offset + h.leaves_length;
    h.data_length = data_length;
    if (cancelled()) return std::unexpected("cancelled");
    progress(kDirectoryShare);

    auto file = ArchiveFile::create(target);
    if (!file) return std::unexpected(file.error());
    const std::string header = encode_header(h);
    for (std::string_view part : {std::string_view(header), std::string_view(dirs.root),
                                  std::string_view(metadata), std::string_view(dirs.leaves)}) {
        if (auto w = file->write(part); !w) return std::unexpected(w.error());
    }
    std::string().swap(dirs.leaves);
    if (auto f = file->flush(); !f) return std::unexpected(f.error());

    // The tile data in parts of about equal size, each read back and written
    // at its place by a thread of its own; this thread tells the progress.
    const auto parts = static_cast<unsigned>(std::clamp<std::size_t>(order.size(), 1, std::min(threads, kDataWriters)));
    std::vector<std::size_t> first(parts + 1, order.size());
    std::vector<std::uint64_t> at(parts + 1, data_length);
    first[0] = 0;
    at[0] = 0;
    {
        std::uint64_t sum = 0;
        unsigned p = 1;
        for (std::size_t n = 0; n < order.size() && p < parts; ++n) {
            if (sum >= data_length / parts * p) {
                first[p] = n;
                at[p] = sum;
                ++p;
            }
            sum += s.content(order[n]).length;
        }
    }
    std::atomic<std::uint64_t> written{0};
    std::atomic<unsigned> finished{0};
    std::atomic<bool> stop{false};
    bool asked_to_stop = false;
    std::mutex failure_mutex;
    std::string failure;
    auto fail = [&](const std::string& text) {
        std::lock_guard lock(failure_mutex);
        if (failure.empty()) failure = text;
        stop = true;
    };
    auto report = [&](std::uint64_t done) {
        if (!asked_to_stop && cancelled()) {
            asked_to_stop = true;
            stop = true;
        }
        progress(kDirectoryShare + (1.0 - kDirectoryShare) * static_cast<double>(std::min(done, data_length)) /
                                       static_cast<double>(std::max<std::uint64_t>(data_length, 1)));
    };
    // Part 0 is this thread's: it tells the progress as it goes, from what
    // the others wrote and what it has read itself.
    auto write_part = [&](unsigned part) {
        const bool reporting = part == 0;
        const std::uint64_t step = std::max<std::uint64_t>(data_length / 200 / parts, 1);
        std::uint64_t own_read = 0, own_written = 0, reported = 0;
        TileSpill::Reading reading = s.spill.reading(kReadBack / parts);
        std::string piece;
        piece.reserve(kPiece + (64u << 10));
        std::uint64_t offset = h.data_offset + at[part];
        auto put = [&] {
            if (auto w = file->write_at(piece, offset); !w) {
                fail(w.error());
                return false;
            }
            offset += piece.size();
            own_written += piece.size();
            written += piece.size();
            piece.clear();
            return true;
        };
        for (std::size_t n = first[part]; n < first[part + 1] && !stop; ++n) {
            const StoredContent& c = s.content(order[n]);
            if (auto a = s.spill.append(c, piece, reading); !a) return fail(a.error());
            own_read += c.length;
            if (reporting && own_read - reported >= step) {
                reported = own_read;
                report(written.load() - own_written + own_read);
            }
            if (piece.size() >= kPiece && !put()) return;
        }
        if (!stop && !piece.empty()) put();
    };
    {
        std::vector<std::jthread> writers;
        for (unsigned part = 1; part < parts; ++part) {
            writers.emplace_back([&, part] {
                write_part(part);
                ++finished;
            });
        }
        write_part(0);
        while (finished.load() < parts - 1) {
            report(written.load());
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    if (asked_to_stop || cancelled()) return std::unexpected("cancelled");
    if (!failure.empty()) return std::unexpected(failure);
    if (auto c = file->commit(); !c) return std::unexpected(c.error());
    progress(1.0);
    return summary;
}

}  // namespace orvane::pmtiles
