#pragma once
// The entries of an archive kept as a directory keeps them: column by column
// as varints (ID deltas, run lengths, lengths, offsets with 0 for "right
// after the previous"), a few bytes an entry rather than 24, read back in
// order through cursors.

#include <cstdint>
#include <string>
#include <vector>

#include "pmtiles/directory.hpp"

namespace orvane::pmtiles {

class EntryList {
public:
    // Where a reading of the list stands.
    struct Cursor {
        std::size_t index = 0;
        std::size_t at[4] = {0, 0, 0, 0};  // in each column
        std::uint64_t last_id = 0, last_end = 0;
    };

    // Adds `e`, which comes after the last entry by tile ID.
    void push_back(const Entry& e);

    std::size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    std::size_t encoded_size() const;

    // The uncompressed directory of every entry, as encode_directory makes it.
    std::string encode() const;

    // The next `n` entries (fewer at the end) from `c`, which moves past them.
    std::vector<Entry> read(Cursor& c, std::size_t n) const;
    // Moves `c` past the next `n` entries.
    void skip(Cursor& c, std::size_t n) const;

private:
    Entry next(Cursor& c) const;

    std::string columns_[4];  // IDs, run lengths, lengths, offsets
    std::size_t count_ = 0;
    std::uint64_t last_id_ = 0, last_end_ = 0;
};

}  // namespace orvane::pmtiles
