#pragma once
// The distinct contents seen so far, by hash, numbered as they came: a
// record of 24 bytes each (96 bits of the hash, where the bytes wait and
// how many there are) and a table of 4-byte slots, at most four fifths
// full, that number them. A slot keeps 5 more bits of the hash, so that a
// look-up seldom reads a record that is not its own. Once no more contents
// come the slots go, and the hash's place in each record holds where the
// content is placed in the archive.

#include <cstdint>
#include <deque>
#include <utility>
#include <vector>

#include "pmtiles/content_hash.hpp"
#include "pmtiles/tile_spill.hpp"

namespace orvane::pmtiles {

class ContentTable {
public:
    // The number of the content of `hash`, and whether it is new (numbered
    // now, one after the last, of `length` bytes).
    std::pair<std::uint32_t, bool> find_or_add(const ContentHash& hash, std::uint32_t length);
    std::size_t size() const { return records_.size(); }
    StoredContent& content(std::uint32_t number) { return records_[number].content; }

    // Drops the slots and marks every content as not placed yet.
    void stop_finding();
    // Where the content is placed, once no more are found; kNotPlaced at first.
    std::uint64_t placed(std::uint32_t number) const { return records_[number].first; }
    void place(std::uint32_t number, std::uint64_t offset) { records_[number].first = offset; }

    // Contents a table can number.
    static constexpr std::uint32_t kMostContents = (1u << 27) - 2;
    static constexpr std::uint64_t kNotPlaced = ~std::uint64_t{0};

private:
#pragma pack(push, 4)
    struct Record {
        std::uint64_t first;   // the hash's first word, later where the content is placed
        std::uint32_t second;  // 32 bits of its second word
        StoredContent content;
    };
#pragma pack(pop)

    void grow();
    std::size_t home(std::uint32_t second) const;

    std::deque<Record> records_;
    std::vector<std::uint32_t> slots_;  // 0 free, else the number + 1 and the 5 bits above
};

}  // namespace orvane::pmtiles
