#pragma once
// The distinct contents seen so far, by hash, numbered as they came: a
// record of 24 bytes each (96 bits of the hash, where the bytes wait and
// how many there are) and a table of 4-byte slots, at most four fifths
// full, that number them. A slot keeps 5 more bits of the hash, so that a
// look-up seldom reads a record that is not its own. Two different contents
// may share a hash: each candidate of the same hash and length is asked
// whether it holds the same bytes, and a content none of them holds is
// numbered anew. Once no more contents come the slots go, and the hash's
// place in each record holds where the content is placed in the archive.

#include <cstdint>
#include <deque>
#include <expected>
#include <string>
#include <utility>
#include <vector>

#include "pmtiles/content_hash.hpp"
#include "pmtiles/tile_spill.hpp"

namespace orvane::pmtiles {

class ContentTable {
public:
    // The number of the content of `hash`, and whether it is new (numbered
    // now, one after the last, of `length` bytes). `same(number)` tells
    // whether a content of that hash and length holds the bytes looked for
    // (std::expected<bool, std::string>); its failure is the look-up's.
    template <class Same>
    std::expected<std::pair<std::uint32_t, bool>, std::string> find_or_add(const ContentHash& hash,
                                                                           std::uint32_t length, Same&& same);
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
    // Aligned to 8 so that the content's location can be read and written
    // atomically while other threads look contents up.
    struct alignas(8) Record {
        std::uint64_t first;   // the hash's first word, later where the content is placed
        StoredContent content;
        std::uint32_t second;  // 32 bits of its second word
    };
#pragma pack(pop)
    static_assert(sizeof(Record) == 24 && alignof(Record) == 8);

    void grow();
    std::size_t home(std::uint32_t second) const;
    static std::size_t next(std::size_t i, std::size_t size) { return i + 1 == size ? 0 : i + 1; }
    static std::uint32_t tag(std::uint64_t first) { return static_cast<std::uint32_t>(first >> 59) << 27; }
    static constexpr std::uint32_t kNumberMask = (1u << 27) - 1;

    std::deque<Record> records_;
    std::vector<std::uint32_t> slots_;  // 0 free, else the number + 1 and the 5 bits above
};

template <class Same>
std::expected<std::pair<std::uint32_t, bool>, std::string> ContentTable::find_or_add(const ContentHash& hash,
                                                                                     std::uint32_t length,
                                                                                     Same&& same) {
    if ((records_.size() + 1) * 5 > slots_.size() * 4) grow();
    // The low bits of the first word chose the shard; its top 5 bits go in the slot.
    const std::uint32_t wanted_tag = tag(hash[0]);
    const auto second = static_cast<std::uint32_t>(hash[1]);
    for (std::size_t i = home(second);; i = next(i, slots_.size())) {
        const std::uint32_t slot = slots_[i];
        if (slot == 0) {
            const auto number = static_cast<std::uint32_t>(records_.size());
            records_.push_back({hash[0], StoredContent{TileSpill::kNotKept, length}, second});
            slots_[i] = wanted_tag | (number + 1);
            return std::pair{number, true};
        }
        if ((slot & ~kNumberMask) != wanted_tag) continue;
        const std::uint32_t number = (slot & kNumberMask) - 1;
        const Record& r = records_[number];
        if (r.first != hash[0] || r.second != second || r.content.length != length) continue;
        const std::expected<bool, std::string> found = same(number);
        if (!found) return std::unexpected(found.error());
        if (*found) return std::pair{number, false};
    }
}

}  // namespace orvane::pmtiles
