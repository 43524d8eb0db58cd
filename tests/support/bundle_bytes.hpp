#pragma once
// Compact V1 bundles and indexes built byte by byte for the tests.

#include <cstdint>
#include <string>
#include <vector>

namespace orvane::testing {

using ByteVector = std::vector<unsigned char>;

inline void put_le(ByteVector& bytes, std::size_t at, std::uint64_t value, int count) {
    for (int i = 0; i < count; ++i) bytes.at(at + i) = static_cast<unsigned char>(value >> (8 * i));
}

// The size of an index file as ArcGIS writes it.
inline constexpr std::size_t kIndexFileBytes = 81952;

// An index of `size` bytes with every record 0.
inline ByteVector empty_index(std::size_t size = kIndexFileBytes) { return ByteVector(size, 0); }

inline void set_record(ByteVector& index, std::size_t record, std::uint64_t offset) {
    put_le(index, 16 + 5 * record, offset, 5);
}

// A bundle that starts with a 60-byte header, and appends tiles to it.
struct BundleBuilder {
    ByteVector bundle = ByteVector(60, 0);
    ByteVector index = empty_index();

    // Appends the tile at `record` and points the record at it.
    std::uint64_t add(std::size_t record, const std::string& data) {
        const std::uint64_t offset = bundle.size();
        bundle.resize(bundle.size() + 4 + data.size());
        put_le(bundle, offset, data.size(), 4);
        std::copy(data.begin(), data.end(), bundle.begin() + offset + 4);
        set_record(index, record, offset);
        return offset;
    }
    std::string as_text(const ByteVector& bytes) const { return {bytes.begin(), bytes.end()}; }
};

}  // namespace orvane::testing
