#include "pmtiles/content_table.hpp"

namespace orvane::pmtiles {

namespace {

constexpr std::uint32_t kNumberMask = (1u << 27) - 1;

// The low bits of the first word chose the shard; its top 5 bits go in the slot.
std::uint32_t tag(std::uint64_t first) { return static_cast<std::uint32_t>(first >> 59) << 27; }

}  // namespace

std::size_t ContentTable::home(std::uint64_t spread) const {
    // The kept 32 bits of the second word spread over the slots, whatever their number.
    return static_cast<std::size_t>((static_cast<unsigned __int128>(spread) * slots_.size()) >> 64);
}

std::pair<std::uint32_t, bool> ContentTable::find_or_add(const ContentHash& hash) {
    if ((hashes_.size() + 1) * 5 > slots_.size() * 4) grow();
    const std::uint32_t wanted_tag = tag(hash[0]);
    const auto second = static_cast<std::uint32_t>(hash[1]);
    for (std::size_t i = home(static_cast<std::uint64_t>(second) << 32);; i = i + 1 == slots_.size() ? 0 : i + 1) {
        const std::uint32_t slot = slots_[i];
        if (slot == 0) {
            const auto number = static_cast<std::uint32_t>(hashes_.size());
            hashes_.push_back({hash[0], second});
            slots_[i] = wanted_tag | (number + 1);
            return {number, true};
        }
        if ((slot & ~kNumberMask) != wanted_tag) continue;
        const std::uint32_t number = (slot & kNumberMask) - 1;
        const Kept& k = hashes_[number];
        if (k.first == hash[0] && k.second == second) return {number, false};
    }
}

void ContentTable::grow() {
    std::vector<std::uint32_t> old = std::move(slots_);
    slots_.assign(old.empty() ? 64 : old.size() + old.size() / 2, 0);
    for (const std::uint32_t slot : old) {
        if (slot == 0) continue;
        const Kept& k = hashes_[(slot & kNumberMask) - 1];
        std::size_t i = home(static_cast<std::uint64_t>(k.second) << 32);
        while (slots_[i] != 0) i = i + 1 == slots_.size() ? 0 : i + 1;
        slots_[i] = slot;
    }
}

void ContentTable::clear() {
    std::vector<std::uint32_t>().swap(slots_);
    std::deque<Kept>().swap(hashes_);
}

}  // namespace orvane::pmtiles
