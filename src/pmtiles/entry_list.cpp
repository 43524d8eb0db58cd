#include "pmtiles/entry_list.hpp"

namespace orvane::pmtiles {

namespace {

std::uint64_t get_varint(const std::string& column, std::size_t& at) {
    std::uint64_t value = 0;
    for (int shift = 0;; shift += 7) {
        const auto byte = static_cast<unsigned char>(column[at++]);
        value |= static_cast<std::uint64_t>(byte & 0x7F) << shift;
        if (!(byte & 0x80)) return value;
    }
}

}  // namespace

void EntryList::push_back(const Entry& e) {
    put_varint(columns_[0], e.tile_id - last_id_);
    put_varint(columns_[1], e.run_length);
    put_varint(columns_[2], e.length);
    const bool follows = count_ > 0 && e.offset == last_end_;
    put_varint(columns_[3], follows ? 0 : e.offset + 1);
    last_id_ = e.tile_id;
    last_end_ = e.offset + e.length;
    ++count_;
}

std::size_t EntryList::encoded_size() const {
    return 10 + columns_[0].size() + columns_[1].size() + columns_[2].size() + columns_[3].size();
}

std::string EntryList::encode() const {
    std::string out;
    out.reserve(encoded_size());
    put_varint(out, count_);
    for (const std::string& column : columns_) out += column;
    return out;
}

Entry EntryList::next(Cursor& c) const {
    Entry e;
    e.tile_id = c.last_id + get_varint(columns_[0], c.at[0]);
    e.run_length = static_cast<std::uint32_t>(get_varint(columns_[1], c.at[1]));
    e.length = static_cast<std::uint32_t>(get_varint(columns_[2], c.at[2]));
    const std::uint64_t offset = get_varint(columns_[3], c.at[3]);
    e.offset = offset == 0 ? c.last_end : offset - 1;
    c.last_id = e.tile_id;
    c.last_end = e.offset + e.length;
    ++c.index;
    return e;
}

std::vector<Entry> EntryList::read(Cursor& c, std::size_t n) const {
    std::vector<Entry> out;
    out.reserve(std::min(n, count_ - c.index));
    while (out.size() < n && c.index < count_) out.push_back(next(c));
    return out;
}

void EntryList::skip(Cursor& c, std::size_t n) const {
    for (std::size_t i = 0; i < n && c.index < count_; ++i) next(c);
}

}  // namespace orvane::pmtiles
