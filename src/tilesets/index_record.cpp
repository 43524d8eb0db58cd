#include "tilesets/index_record.hpp"

#include <nettle/md5.h>

#include <algorithm>

namespace orvane::tilesets {

namespace {

std::uint64_t little_endian(const std::uint8_t* bytes) {
    std::uint64_t value = 0;
    for (int i = 7; i >= 0; --i) value = (value << 8) | bytes[i];
    return value;
}

}  // namespace

IndexRecord make_record(std::string_view stored_name, std::uint64_t local_header_offset) {
    IndexRecord record;
    md5_ctx context;
    md5_init(&context);
    md5_update(&context, stored_name.size(), reinterpret_cast<const std::uint8_t*>(stored_name.data()));
    md5_digest(&context, record.digest.size(), record.digest.data());
    record.offset = local_header_offset;
    return record;
}

void sort_index(std::vector<IndexRecord>& records) {
    std::ranges::stable_sort(records, [](const IndexRecord& a, const IndexRecord& b) {
        const std::uint64_t a0 = little_endian(a.digest.data()), b0 = little_endian(b.digest.data());
        if (a0 != b0) return a0 < b0;
        return little_endian(a.digest.data() + 8) < little_endian(b.digest.data() + 8);
    });
}

std::string index_bytes(const std::vector<IndexRecord>& records) {
    std::string bytes;
    bytes.reserve(records.size() * kIndexRecordSize);
    for (const IndexRecord& record : records) {
        bytes.append(reinterpret_cast<const char*>(record.digest.data()), record.digest.size());
        for (int i = 0; i < 8; ++i) bytes.push_back(static_cast<char>((record.offset >> (8 * i)) & 0xFF));
    }
    return bytes;
}

}  // namespace orvane::tilesets
