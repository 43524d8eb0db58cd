#pragma once
// The distinct contents seen so far, by hash, numbered as they came: 96 bits
// of each hash (12 bytes a content) and a table of 4-byte slots, at most
// four fifths full, that number them. A slot keeps 5 more bits of the hash,
// so that a look-up seldom reads a hash that is not its own.

#include <cstdint>
#include <deque>
#include <utility>
#include <vector>

#include "pmtiles/content_hash.hpp"

namespace orvane::pmtiles {

class ContentTable {
public:
    // The number of the content of `hash`, and whether it is new (numbered
    // now, one after the last).
    std::pair<std::uint32_t, bool> find_or_add(const ContentHash& hash);
    std::size_t size() const { return hashes_.size(); }
    void clear();

    // Contents a table can number.
    static constexpr std::uint32_t kMostContents = (1u << 27) - 2;

private:
#pragma pack(push, 4)
    struct Kept {
        std::uint64_t first;
        std::uint32_t second;
    };
#pragma pack(pop)

    void grow();
    std::size_t home(std::uint64_t spread) const;

    std::deque<Kept> hashes_;
    std::vector<std::uint32_t> slots_;  // 0 free, else the number + 1 and the 5 bits above
};

}  // namespace orvane::pmtiles
