#include "pmtiles/layout.hpp"

#include <algorithm>
#include <atomic>
#include <thread>

#include "pmtiles/gzip.hpp"

namespace orvane::pmtiles {

namespace {

// Deflate packs at most about 1,032 bytes into one: a directory larger than
// that many roots can't be the root, and is not compressed to find out.
constexpr std::size_t kMostDeflateRatio = 1032;

struct Leaves {
    std::vector<std::string> bytes;
    std::vector<std::uint64_t> first_ids;
};

Leaves compress_leaves(const EntryList& entries, std::size_t leaf_size, unsigned threads) {
    const std::size_t count = (entries.size() + leaf_size - 1) / leaf_size;
    // Where each leaf starts, found in one pass; then the leaves at once.
    std::vector<EntryList::Cursor> starts(count);
    EntryList::Cursor c;
    for (std::size_t i = 0; i < count; ++i) {
        starts[i] = c;
        entries.skip(c, leaf_size);
    }
    Leaves leaves{std::vector<std::string>(count), std::vector<std::uint64_t>(count)};
    std::atomic<std::size_t> next{0};
    auto work = [&] {
        for (std::size_t i; (i = next.fetch_add(1)) < count;) {
            EntryList::Cursor at = starts[i];
            const std::vector<Entry> leaf = entries.read(at, leaf_size);
            leaves.first_ids[i] = leaf.front().tile_id;
            leaves.bytes[i] = gzip(encode_directory(leaf));
        }
    };
    const unsigned n = std::max(1u, std::min<unsigned>(threads, static_cast<unsigned>(count)));
    std::vector<std::jthread> pool;
    for (unsigned t = 1; t < n; ++t) pool.emplace_back(work);
    work();
    return leaves;
}

}  // namespace

Directories lay_out_directories(const EntryList& entries, std::size_t root_room, unsigned threads) {
    Directories out;
    if (entries.encoded_size() <= kMostDeflateRatio * root_room) {
        if (auto root = gzip_within(entries.encode(), root_room)) {
            out.root = std::move(*root);
            return out;
        }
    }

    // About 3,500 leaves to start with, none under 4,096 entries; larger
    // leaves until the root of their pointers fits.
    std::size_t leaf_size = std::max<std::size_t>(4096, entries.size() / 3500);
    for (;;) {
        Leaves leaves = compress_leaves(entries, leaf_size, threads);
        std::vector<Entry> pointers;
        pointers.reserve(leaves.bytes.size());
        std::uint64_t offset = 0;
        for (std::size_t i = 0; i < leaves.bytes.size(); ++i) {
            pointers.push_back({leaves.first_ids[i], offset, static_cast<std::uint32_t>(leaves.bytes[i].size()), 0});
            offset += leaves.bytes[i].size();
        }
        std::string root = gzip(encode_directory(pointers));
        if (root.size() <= root_room || leaves.bytes.size() == 1) {
            out.root = std::move(root);
            out.leaf_count = leaves.bytes.size();
            out.leaves.reserve(offset);
            for (const std::string& leaf : leaves.bytes) out.leaves += leaf;
            return out;
        }
        leaf_size += leaf_size / 5 + 1;
    }
}

Directories lay_out_directories(const std::vector<Entry>& entries, std::size_t root_room, unsigned threads) {
    EntryList list;
    for (const Entry& e : entries) list.push_back(e);
    return lay_out_directories(list, root_room, threads);
}

}  // namespace orvane::pmtiles
