#include "pmtiles/content_table.hpp"

namespace orvane::pmtiles {

std::pair<std::uint32_t, bool> ContentTable::find_or_add(const ContentHash& hash, std::uint32_t fresh) {
    if ((used_ + 1) * 4 > slots_.size() * 3) grow();
    const std::size_t mask = slots_.size() - 1;
    // The low bits of the first word chose the shard; the second word spreads here.
    for (std::size_t i = hash[1] & mask;; i = (i + 1) & mask) {
        Slot& s = slots_[i];
        if (s.index == kEmpty) {
            s.hash[0] = hash[0];
            s.hash[1] = hash[1];
            s.index = fresh;
            ++used_;
            return {fresh, true};
        }
        if (s.hash[0] == hash[0] && s.hash[1] == hash[1]) return {s.index, false};
    }
}

void ContentTable::grow() {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(old.empty() ? 64 : old.size() * 2, Slot{{0, 0}, kEmpty});
    const std::size_t mask = slots_.size() - 1;
    for (const Slot& s : old) {
        if (s.index == kEmpty) continue;
        std::size_t i = s.hash[1] & mask;
        while (slots_[i].index != kEmpty) i = (i + 1) & mask;
        slots_[i] = s;
    }
}

}  // namespace orvane::pmtiles
