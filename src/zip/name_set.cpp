#include "zip/name_set.hpp"

#include <functional>

namespace orvane::zip {

std::string_view NameSet::name_at(std::uint64_t offset) const {
    const auto* p = reinterpret_cast<const unsigned char*>(names_.data() + offset);
    const std::size_t length = p[0] | static_cast<std::size_t>(p[1]) << 8;
    return std::string_view(names_).substr(offset + 2, length);
}

std::size_t NameSet::slot_of(std::string_view name) const {
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = std::hash<std::string_view>{}(name) & mask;; i = (i + 1) & mask) {
        if (slots_[i] == empty_slot || name_at(slots_[i]) == name) return i;
    }
}

bool NameSet::contains(std::string_view name) const {
    if (slots_.empty()) return false;
    return slots_[slot_of(name)] != empty_slot;
}

void NameSet::grow() {
    std::vector<std::uint64_t> old = std::move(slots_);
    slots_.assign(old.empty() ? 64 : old.size() * 2, empty_slot);
    for (std::uint64_t offset : old) {
        if (offset != empty_slot) slots_[slot_of(name_at(offset))] = offset;
    }
}

bool NameSet::insert(std::string_view name) {
    // Names are at most 65,535 bytes: the length of a ZIP name field.
    if (name.size() > 0xFFFF) return false;
    if ((count_ + 1) * 2 > slots_.size()) grow();
    const std::size_t slot = slot_of(name);
    if (slots_[slot] != empty_slot) return false;
    slots_[slot] = names_.size();
    names_.push_back(static_cast<char>(name.size() & 0xFF));
    names_.push_back(static_cast<char>(name.size() >> 8));
    names_.append(name);
    ++count_;
    return true;
}

}  // namespace orvane::zip
