#include "pmtiles/content_table.hpp"

namespace orvane::pmtiles {

std::size_t ContentTable::home(std::uint32_t second) const {
    // The kept 32 bits of the second word spread over the slots, whatever their number.
    return static_cast<std::size_t>((static_cast<std::uint64_t>(second) * slots_.size()) >> 32);
}

void ContentTable::grow() {
    std::vector<std::uint32_t> old = std::move(slots_);
    slots_.assign(old.empty() ? 64 : old.size() + old.size() / 2, 0);
    for (const std::uint32_t slot : old) {
        if (slot == 0) continue;
        std::size_t i = home(records_[(slot & kNumberMask) - 1].second);
        while (slots_[i] != 0) i = next(i, slots_.size());
        slots_[i] = slot;
    }
}

void ContentTable::stop_finding() {
    std::vector<std::uint32_t>().swap(slots_);
    for (Record& r : records_) r.first = kNotPlaced;
}

}  // namespace orvane::pmtiles
