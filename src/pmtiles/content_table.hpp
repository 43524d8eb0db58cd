#pragma once
// The distinct contents seen so far, by hash: an open-addressing table of 20
// bytes a slot, kept at most three quarters full.

#include <cstdint>
#include <utility>
#include <vector>

#include "pmtiles/content_hash.hpp"

namespace orvane::pmtiles {

class ContentTable {
public:
    // The index stored for `hash`, or `fresh` newly stored for it (then true).
    std::pair<std::uint32_t, bool> find_or_add(const ContentHash& hash, std::uint32_t fresh);
    void clear() { std::vector<Slot>().swap(slots_); used_ = 0; }

private:
#pragma pack(push, 4)
    struct Slot {
        std::uint64_t hash[2];
        std::uint32_t index;  // kEmpty for a free slot
    };
#pragma pack(pop)
    static constexpr std::uint32_t kEmpty = 0xFFFFFFFF;

    void grow();

    std::vector<Slot> slots_;
    std::size_t used_ = 0;
};

}  // namespace orvane::pmtiles
