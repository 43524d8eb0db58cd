#include "zip/headers.hpp"

#include "zip/entry.hpp"
#include "zip/le_bytes.hpp"
#include "zip/records.hpp"
#include "zip/zip64_extra.hpp"

namespace orvane::zip {
namespace {

constexpr std::uint16_t version_plain = 20;
constexpr std::uint16_t version_zip64 = 45;
constexpr std::uint16_t made_on_unix = 3 << 8;

std::uint32_t field32(std::uint64_t v) { return v >= max32 ? max32 : static_cast<std::uint32_t>(v); }

Zip64Wanted central_zip64(const WrittenEntry& e) {
    return {e.uncompressed_size >= max32, e.compressed_size >= max32, e.local_header_offset >= max32};
}

}  // namespace

std::uint16_t name_flags(std::string_view name) {
    for (unsigned char c : name)
        if (c >= 0x80) return flag_utf8;
    return 0;
}

std::string local_header(const WrittenEntry& e) {
    std::string h;
    h.reserve(local_header_size + e.name.size() + 20);
    put32(h, sig_local_header);
    put16(h, e.large ? version_zip64 : version_plain);
    put16(h, e.flags);
    put16(h, e.method);
    put16(h, e.dos_time);
    put16(h, e.dos_date);
    put32(h, e.crc32);
    put32(h, e.large ? max32 : static_cast<std::uint32_t>(e.compressed_size));
    put32(h, e.large ? max32 : static_cast<std::uint32_t>(e.uncompressed_size));
    put16(h, static_cast<std::uint16_t>(e.name.size()));
    put16(h, e.large ? 20 : 0);
    h += e.name;
    if (e.large) h += zip64_extra({true, true, false}, {e.uncompressed_size, e.compressed_size, 0});
    return h;
}

std::size_t local_zip64_sizes_at(const WrittenEntry& e) { return local_header_size + e.name.size() + 4; }

std::string central_record(const WrittenEntry& e) {
    Zip64Wanted wanted = central_zip64(e);
    std::string extra;
    if (wanted.any()) extra = zip64_extra(wanted, {e.uncompressed_size, e.compressed_size, e.local_header_offset});
    std::uint16_t version = (e.large || wanted.any()) ? version_zip64 : version_plain;
    std::string r;
    r.reserve(central_record_size + e.name.size() + extra.size());
    put32(r, sig_central_record);
    put16(r, made_on_unix | version);
    put16(r, version);
    put16(r, e.flags);
    put16(r, e.method);
    put16(r, e.dos_time);
    put16(r, e.dos_date);
    put32(r, e.crc32);
    put32(r, field32(e.compressed_size));
    put32(r, field32(e.uncompressed_size));
    put16(r, static_cast<std::uint16_t>(e.name.size()));
    put16(r, static_cast<std::uint16_t>(extra.size()));
    put16(r, 0);  // comment
    put16(r, 0);  // disk
    put16(r, 0);  // internal attributes
    put32(r, e.unix_mode << 16);
    put32(r, field32(e.local_header_offset));
    r += e.name;
    r += extra;
    return r;
}

std::string end_records(std::uint64_t count, std::uint64_t offset, std::uint64_t size) {
    std::string r;
    bool zip64 = count >= max16 || offset >= max32 || size >= max32;
    if (zip64) {
        std::uint64_t record_at = offset + size;
        put32(r, sig_zip64_end_record);
        put64(r, zip64_end_record_size - 12);
        put16(r, made_on_unix | version_zip64);
        put16(r, version_zip64);
        put32(r, 0);
        put32(r, 0);
        put64(r, count);
        put64(r, count);
        put64(r, size);
        put64(r, offset);
        put32(r, sig_zip64_locator);
        put32(r, 0);
        put64(r, record_at);
        put32(r, 1);
    }
    std::uint16_t count16 = count >= max16 ? max16 : static_cast<std::uint16_t>(count);
    put32(r, sig_end_record);
    put16(r, 0);
    put16(r, 0);
    put16(r, count16);
    put16(r, count16);
    put32(r, field32(size));
    put32(r, field32(offset));
    put16(r, 0);
    return r;
}

}  // namespace orvane::zip
