#include "zip/zip64_extra.hpp"

#include "zip/le_bytes.hpp"
#include "zip/records.hpp"

namespace orvane::zip {

std::optional<Zip64Values> read_zip64_extra(std::string_view extra, Zip64Wanted wanted) {
    const auto* p = reinterpret_cast<const unsigned char*>(extra.data());
    std::size_t pos = 0;
    while (extra.size() - pos >= 4) {
        std::uint16_t id = get16(p + pos);
        std::size_t size = get16(p + pos + 2);
        pos += 4;
        if (size > extra.size() - pos) return std::nullopt;
        if (id == zip64_extra_id) {
            Zip64Values v;
            std::size_t at = 0;
            auto take = [&](std::uint64_t& out) {
                if (size - at < 8) return false;
                out = get64(p + pos + at);
                at += 8;
                return true;
            };
            if (wanted.uncompressed && !take(v.uncompressed)) return std::nullopt;
            if (wanted.compressed && !take(v.compressed)) return std::nullopt;
            if (wanted.offset && !take(v.offset)) return std::nullopt;
            return v;
        }
        pos += size;
    }
    return std::nullopt;
}

std::string zip64_extra(Zip64Wanted wanted, const Zip64Values& values) {
    std::string out;
    std::uint16_t size = static_cast<std::uint16_t>(8 * (wanted.uncompressed + wanted.compressed + wanted.offset));
    put16(out, zip64_extra_id);
    put16(out, size);
    if (wanted.uncompressed) put64(out, values.uncompressed);
    if (wanted.compressed) put64(out, values.compressed);
    if (wanted.offset) put64(out, values.offset);
    return out;
}

}  // namespace orvane::zip
