#pragma once
// The ZIP64 extended-information extra field (id 0x0001): its values appear
// in a fixed order, each only when the record's 32-bit field is 0xFFFFFFFF.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orvane::zip {

struct Zip64Wanted {
    bool uncompressed = false;
    bool compressed = false;
    bool offset = false;
    bool any() const { return uncompressed || compressed || offset; }
};

struct Zip64Values {
    std::uint64_t uncompressed = 0;
    std::uint64_t compressed = 0;
    std::uint64_t offset = 0;
};

// The wanted values from a record's extra fields, or nothing when there is
// no ZIP64 field or it is too short for them. Malformed trailing fields are
// ignored.
std::optional<Zip64Values> read_zip64_extra(std::string_view extra, Zip64Wanted wanted);

// The extra field carrying the wanted values.
std::string zip64_extra(Zip64Wanted wanted, const Zip64Values& values);

}  // namespace orvane::zip
