#include "pmtiles/layout.hpp"

#include <algorithm>
#include <atomic>
#include <thread>

#include "pmtiles/gzip.hpp"

namespace orvane::pmtiles {

namespace {

std::vector<std::string> compress_leaves(const std::vector<Entry>& entries, std::size_t leaf_size,
                                         unsigned threads) {
    const std::size_t count = (entries.size() + leaf_size - 1) / leaf_size;
    std::vector<std::string> leaves(count);
    std::atomic<std::size_t> next{0};
    auto work = [&] {
        for (std::size_t i; (i = next.fetch_add(1)) < count;) {
            const auto first = entries.begin() + static_cast<std::ptrdiff_t>(i * leaf_size);
            const auto last = entries.begin() + static_cast<std::ptrdiff_t>(std::min(entries.size(), (i + 1) * leaf_size));
            leaves[i] = gzip(encode_directory(std::vector<Entry>(first, last)));
        }
    };
    const unsigned n = std::max(1u, std::min<unsigned>(threads, static_cast<unsigned>(count)));
    std::vector<std::jthread> pool;
    for (unsigned t = 1; t < n; ++t) pool.emplace_back(work);
    work();
    return leaves;
}

}  // namespace

Directories lay_out_directories(const std::vector<Entry>& entries, std::size_t root_room,
                                unsigned threads) {
    Directories out;
    out.root = gzip(encode_directory(entries));
    if (out.root.size() <= root_room) return out;

    // About 3,500 leaves to start with, none under 4,096 entries; larger
    // leaves until the root of their pointers fits.
    std::size_t leaf_size = std::max<std::size_t>(4096, entries.size() / 3500);
    for (;;) {
        std::vector<std::string> leaves = compress_leaves(entries, leaf_size, threads);
        std::vector<Entry> pointers;
        pointers.reserve(leaves.size());
        std::uint64_t offset = 0;
        for (std::size_t i = 0; i < leaves.size(); ++i) {
            pointers.push_back({entries[i * leaf_size].tile_id, offset, static_cast<std::uint32_t>(leaves[i].size()), 0});
            offset += leaves[i].size();
        }
        std::string root = gzip(encode_directory(pointers));
        if (root.size() <= root_room || leaves.size() == 1) {
            out.root = std::move(root);
            out.leaf_count = leaves.size();
            out.leaves.clear();
            out.leaves.reserve(offset);
            for (const std::string& leaf : leaves) out.leaves += leaf;
            return out;
        }
        leaf_size += leaf_size / 5 + 1;
    }
}

}  // namespace orvane::pmtiles
