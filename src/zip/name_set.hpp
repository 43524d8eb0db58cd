#pragma once
// The set of entry names a writer has used, kept compactly: the names back
// to back in one buffer and an open-addressing table of their offsets, about
// the name's length plus 20 bytes a name rather than a node and a string
// each (an archive may hold hundreds of thousands of entries).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::zip {

class NameSet {
public:
    bool contains(std::string_view name) const;
    // Adds the name; false when it was there already.
    bool insert(std::string_view name);
    std::size_t size() const { return count_; }

private:
    static constexpr std::uint64_t empty_slot = ~std::uint64_t{0};
    std::string_view name_at(std::uint64_t offset) const;
    std::size_t slot_of(std::string_view name) const;  // its slot, or the empty one it would take
    void grow();

    std::string names_;                 // each: 2-byte length, then the bytes
    std::vector<std::uint64_t> slots_;  // offsets into names_, or empty_slot
    std::size_t count_ = 0;
};

}  // namespace orvane::zip
