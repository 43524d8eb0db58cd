#include "pmtiles/directory.hpp"

#include <limits>

namespace orvane::pmtiles {

void put_varint(std::string& out, std::uint64_t value) {
    while (value >= 0x80) {
        out.push_back(static_cast<char>((value & 0x7F) | 0x80));
        value >>= 7;
    }
    out.push_back(static_cast<char>(value));
}

namespace {

class VarintReader {
public:
    explicit VarintReader(std::string_view bytes) : bytes_(bytes) {}

    std::expected<std::uint64_t, std::string> next() {
        std::uint64_t value = 0;
        for (int shift = 0; shift < 64; shift += 7) {
            if (at_ >= bytes_.size()) return std::unexpected("the directory ends inside a number");
            const auto byte = static_cast<unsigned char>(bytes_[at_++]);
            if (shift == 63 && byte > 1) return std::unexpected("a number in the directory overflows");
            value |= static_cast<std::uint64_t>(byte & 0x7F) << shift;
            if (!(byte & 0x80)) return value;
        }
        return std::unexpected("a number in the directory overflows");
    }
    std::size_t left() const { return bytes_.size() - at_; }

private:
    std::string_view bytes_;
    std::size_t at_ = 0;
};

}  // namespace

std::string encode_directory(const std::vector<Entry>& entries) {
    std::string out;
    out.reserve(entries.size() * 6 + 8);
    put_varint(out, entries.size());
    std::uint64_t last_id = 0;
    for (const Entry& e : entries) {
        put_varint(out, e.tile_id - last_id);
        last_id = e.tile_id;
    }
    for (const Entry& e : entries) put_varint(out, e.run_length);
    for (const Entry& e : entries) put_varint(out, e.length);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const bool follows = i > 0 && entries[i].offset == entries[i - 1].offset + entries[i - 1].length;
        put_varint(out, follows ? 0 : entries[i].offset + 1);
    }
    return out;
}

std::expected<std::vector<Entry>, std::string> decode_directory(std::string_view bytes) {
    VarintReader in(bytes);
    auto count = in.next();
    if (!count) return std::unexpected(count.error());
    // Every entry takes at least one byte in each of its four columns.
    if (*count > in.left() / 4) return std::unexpected("the directory holds fewer entries than it counts");
    std::vector<Entry> entries(*count);
    std::uint64_t id = 0;
    for (Entry& e : entries) {
        auto delta = in.next();
        if (!delta) return std::unexpected(delta.error());
        if (*delta > std::numeric_limits<std::uint64_t>::max() - id) {
            return std::unexpected("a tile ID in the directory overflows");
        }
        if (&e != &entries.front() && *delta == 0) {
            return std::unexpected("the directory repeats a tile ID");
        }
        id += *delta;
        e.tile_id = id;
    }
    for (Entry& e : entries) {
        auto run = in.next();
        if (!run) return std::unexpected(run.error());
        if (*run > std::numeric_limits<std::uint32_t>::max()) return std::unexpected("a run length is too long");
        e.run_length = static_cast<std::uint32_t>(*run);
    }
    for (Entry& e : entries) {
        auto length = in.next();
        if (!length) return std::unexpected(length.error());
        if (*length > std::numeric_limits<std::uint32_t>::max()) return std::unexpected("a length is too long");
        e.length = static_cast<std::uint32_t>(*length);
    }
    for (std::size_t i = 0; i < entries.size(); ++i) {
        auto offset = in.next();
        if (!offset) return std::unexpected(offset.error());
        if (*offset == 0) {
            if (i == 0) return std::unexpected("the directory's first offset follows nothing");
            const Entry& prev = entries[i - 1];
            if (prev.offset > std::numeric_limits<std::uint64_t>::max() - prev.length) {
                return std::unexpected("an offset in the directory overflows");
            }
            entries[i].offset = prev.offset + prev.length;
        } else {
            entries[i].offset = *offset - 1;
        }
    }
    if (in.left() != 0) return std::unexpected("the directory has bytes after its entries");
    return entries;
}

}  // namespace orvane::pmtiles
