#include "pmtiles/content_table.hpp"

namespace orvane::pmtiles {

namespace {

constexpr std::uint32_t kNumberMask = (1u << 27) - 1;

// The low bits of the first word chose the shard; its top 5 bits go in the slot.
std::uint32_t tag(std::uint64_t first) { return static_cast<std::uint32_t>(first >> 59) << 27; }

}  // namespace

std::size_t ContentTable::home(std::uint32_t second) const {
    // The kept 32 bits of the second word spread over the slots, whatever their number.
    return static_cast<std::size_t>((static_cast<std::uint64_t>(second) * slots_.size()) >> 32);
}

std::pair<std::uint32_t, bool> ContentTable::find_or_add(const ContentHash& hash, std::uint32_t length) {
    if ((records_.size() + 1) * 5 > slots_.size() * 4) grow();
    const std::uint32_t wanted_tag = tag(hash[0]);
    const auto second = static_cast<std::uint32_t>(hash[1]);
    for (std::size_t i = home(second);; i = i + 1 == slots_.size() ? 0 : i + 1) {
        const std::uint32_t slot = slots_[i];
        if (slot == 0) {
            const auto number = static_cast<std::uint32_t>(records_.size());
            records_.push_back({hash[0], second, StoredContent{0, length}});
            slots_[i] = wanted_tag | (number + 1);
            return {number, true};
        }
        if ((slot & ~kNumberMask) != wanted_tag) continue;
        const std::uint32_t number = (slot & kNumberMask) - 1;
        const Record& r = records_[number];
        if (r.first == hash[0] && r.second == second) return {number, false};
    }
}

void ContentTable::grow() {
    std::vector<std::uint32_t> old = std::move(slots_);
    slots_.assign(old.empty() ? 64 : old.size() + old.size() / 2, 0);
    for (const std::uint32_t slot : old) {
        if (slot == 0) continue;
        std::size_t i = home(records_[(slot & kNumberMask) - 1].second);
        while (slots_[i] != 0) i = i + 1 == slots_.size() ? 0 : i + 1;
        slots_[i] = slot;
    }
}

void ContentTable::stop_finding() {
    std::vector<std::uint32_t>().swap(slots_);
    for (Record& r : records_) r.first = kNotPlaced;
}

}  // namespace orvane::pmtiles
