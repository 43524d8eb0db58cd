#include "tile_packages/bundle_reader.hpp"

#include <algorithm>
#include <optional>
#include <string_view>

#include "tile_packages/archive_reader.hpp"
#include "tile_packages/bundle_entry.hpp"
#include "zip/file_io.hpp"

namespace orvane::tile_packages {

namespace {

constexpr std::uint64_t kOffsetMask = (std::uint64_t{1} << 40) - 1;
constexpr std::size_t kV1Packet = 128;

// Tiles per row and column at a level. Positions are 32-bit, so from level 32
// on every position lies inside and the count is held at 2^32.
std::uint64_t tiles_per_side(std::uint32_t level) {
    return level >= 32 ? std::uint64_t{1} << 32 : std::uint64_t{1} << level;
}

// The tile at (col0 + dc, row0 + dr), when it lies inside the level.
std::optional<TileRecord> placed(const BundleAddress& a, std::uint64_t dc, std::uint64_t dr) {
    const std::uint64_t n = tiles_per_side(a.level);
    const std::uint64_t column = std::uint64_t{a.col0} + dc;
    const std::uint64_t row = std::uint64_t{a.row0} + dr;
    if (column >= n || row >= n) return std::nullopt;
    return TileRecord{static_cast<std::uint32_t>(column), static_cast<std::uint32_t>(row)};
}

std::string reading(const std::string& name, const std::string& error) {
    return "reading " + name + ": " + error;
}

Bytes bytes_of(std::string_view text) {
    return {reinterpret_cast<const unsigned char*>(text.data()), text.size()};
}

// The bytes of [start, start + length) of a tile record, once known, and
// whether the record can hold a tile at all in a bundle of `total` bytes.
struct Span {
    std::uint64_t start = 0;
    std::uint64_t length = 0;
};

bool fits(std::uint64_t start, std::uint64_t length, std::uint64_t total) {
    return length != 0 && start <= total && length <= total - start;
}

// Tiles picked out of a bundle as its bytes stream past, in offset order.
// Bytes before the next record's start are dropped once per piece, so the
// window holds at most one piece and the tile being completed.
class StreamedTiles {
public:
    StreamedTiles(std::uint64_t total, const TileAction& action) : total_(total), action_(action) {}

    void set_records(std::vector<TileRecord> records) {
        records_ = std::move(records);
        std::ranges::stable_sort(records_, {}, &TileRecord::start);
        next_ = 0;
        indexed_ = true;
    }

    std::uint64_t received() const { return received_; }
    std::string_view window() const { return window_; }

    std::expected<void, std::string> feed(std::string_view piece) {
        drop_passed();
        if (received_ < base_) {
            const std::uint64_t skip = std::min<std::uint64_t>(base_ - received_, piece.size());
            piece.remove_prefix(static_cast<std::size_t>(skip));
            received_ += skip;
        }
        window_.append(piece);
        received_ += piece.size();
        return resolve();
    }

    std::expected<void, std::string> resolve() {
        while (next_ < records_.size()) {
            const TileRecord& r = records_[next_];
            const std::uint64_t end = base_ + window_.size();
            Span span{r.start, r.length};
            if (r.length_prefixed) {
                if (!fits(r.start, 4, total_)) {
                    ++next_;
                    continue;
                }
                if (r.start + 4 > end) return {};
                span = {r.start + 4, little_endian(at(r.start), 4)};
            }
            if (!fits(span.start, span.length, total_)) {
                ++next_;
                continue;
            }
            if (span.start + span.length > end) return {};
            const Bytes data{at(span.start), static_cast<std::size_t>(span.length)};
            if (auto done = action_(r.column, r.row, data); !done) return done;
            ++next_;
        }
        return {};
    }

private:
    const unsigned char* at(std::uint64_t offset) const {
        return reinterpret_cast<const unsigned char*>(window_.data()) + (offset - base_);
    }

    void drop_passed() {
        if (!indexed_) return;  // everything is kept until the records are known
        const std::uint64_t keep_from = next_ < records_.size() ? records_[next_].start : received_;
        if (keep_from <= base_) return;
        const std::uint64_t drop = std::min<std::uint64_t>(keep_from - base_, window_.size());
        window_.erase(0, static_cast<std::size_t>(drop));
        base_ = keep_from;
        if (window_.empty()) window_.shrink_to_fit();
    }

    std::uint64_t total_;
    const TileAction& action_;
    std::vector<TileRecord> records_;
    std::size_t next_ = 0;
    bool indexed_ = false;
    std::string window_;
    std::uint64_t base_ = 0;      // stream offset of window_[0]
    std::uint64_t received_ = 0;  // bytes of the stream seen so far
};

std::expected<void, std::string> stream_bundle(const zip::Reader& zip, const zip::Entry& entry,
                                               std::vector<TileRecord> v1, const BundleAddress& address,
                                               const BundleLayout& layout, const TileAction& action,
                                               const std::function<bool()>& cancelled) {
    StreamedTiles tiles(entry.uncompressed_size, action);
    const std::uint64_t head = layout.v2 ? v2_head_bytes(layout.packet_size) : 0;
    bool indexed = !layout.v2;
    if (indexed) tiles.set_records(std::move(v1));
    auto index_from_window = [&] {
        tiles.set_records(v2_records(address, layout.packet_size, bytes_of(tiles.window()),
                                     entry.uncompressed_size));
        indexed = true;
    };
    auto streamed = zip.stream(entry, [&](std::string_view piece) -> std::expected<void, std::string> {
        if (cancelled()) return std::unexpected("cancelled");
        if (indexed) return tiles.feed(piece);
        // The V2 index comes first: gathered whole before any tile is sought.
        auto fed = tiles.feed(piece);
        if (!fed) return fed;
        if (tiles.received() >= head) {
            index_from_window();
            return tiles.resolve();
        }
        return {};
    });
    if (!streamed) {
        if (streamed.error() == "cancelled") return streamed;
        return std::unexpected(reading(entry.name, streamed.error()));
    }
    if (!indexed) {
        index_from_window();
        return tiles.resolve();
    }
    return {};
}

// A stored bundle: each tile read at its offset.
std::expected<void, std::string> read_stored(const zip::Reader& zip, const zip::Entry& entry,
                                             std::vector<TileRecord> records, const BundleAddress& address,
                                             const BundleLayout& layout, const TileAction& action,
                                             const std::function<bool()>& cancelled) {
    if (entry.compressed_size != entry.uncompressed_size) {
        return std::unexpected(reading(entry.name, "stored entry " + zip::quoted(entry.name) +
                                                       " declares two different sizes"));
    }
    auto data = zip.data_offset(entry);
    if (!data) return std::unexpected(reading(entry.name, data.error()));
    const std::uint64_t total = entry.uncompressed_size;
    std::string buffer;
    auto read = [&](std::uint64_t offset, std::uint64_t length) -> std::expected<void, std::string> {
        buffer.resize(static_cast<std::size_t>(length));
        auto r = zip::read_at(zip.fd(), buffer.data(), buffer.size(), *data + offset);
        if (!r) return std::unexpected(reading(entry.name, r.error()));
        return {};
    };
    if (layout.v2) {
        if (auto r = read(0, std::min(total, v2_head_bytes(layout.packet_size))); !r) return r;
        records = v2_records(address, layout.packet_size, bytes_of(buffer), total);
    }
    std::size_t done = 0;
    for (const TileRecord& record : records) {
        if (++done % 1024 == 0 && cancelled()) return std::unexpected("cancelled");
        Span span{record.start, record.length};
        if (record.length_prefixed) {
            if (!fits(record.start, 4, total)) continue;
            if (auto r = read(record.start, 4); !r) return r;
            span = {record.start + 4, little_endian(bytes_of(buffer).data(), 4)};
        }
        if (!fits(span.start, span.length, total)) continue;
        if (auto r = read(span.start, span.length); !r) return r;
        if (auto r = action(record.column, record.row, bytes_of(buffer)); !r) return r;
    }
    return {};
}

}  // namespace

std::uint64_t v2_head_bytes(std::uint32_t packet_size) {
    return kV2HeaderBytes + 8 * std::uint64_t{packet_size} * packet_size;
}

std::vector<TileRecord> v1_records(const BundleAddress& address, Bytes index) {
    std::vector<TileRecord> records;
    for (std::size_t i = 0; i < kIndexRecords; ++i) {
        const std::size_t at = 16 + 5 * i;
        if (index.size() < at + 5) break;
        const std::uint64_t offset = little_endian(index.data() + at, 5);
        if (offset == 0) continue;
        auto record = placed(address, i / kV1Packet, i % kV1Packet);
        if (!record) continue;
        record->start = offset;
        record->length_prefixed = true;
        records.push_back(*record);
    }
    return records;
}

std::vector<TileRecord> v2_records(const BundleAddress& address, std::uint32_t packet_size,
                                   Bytes head, std::uint64_t bundle_size) {
    std::vector<TileRecord> records;
    if (head.size() < kV2HeaderBytes || packet_size == 0) return records;
    const std::uint64_t count = std::uint64_t{packet_size} * packet_size;
    const std::uint64_t whole = std::min<std::uint64_t>(count, (head.size() - kV2HeaderBytes) / 8);
    for (std::uint64_t i = 0; i < whole; ++i) {
        const std::uint64_t value = little_endian(head.data() + kV2HeaderBytes + 8 * i, 8);
        const std::uint64_t offset = value & kOffsetMask;
        const std::uint64_t length = value >> 40;
        if (!fits(offset, length, bundle_size)) continue;
        auto record = placed(address, i % packet_size, i / packet_size);
        if (!record) continue;
        record->start = offset;
        record->length = length;
        records.push_back(*record);
    }
    return records;
}

std::expected<void, std::string> read_bundle(const Archive& archive, std::size_t entry,
                                             const BundleAddress& address, const BundleLayout& layout,
                                             const TileAction& action,
                                             const std::function<bool()>& cancelled) {
    const zip::Reader& zip = archive.reader().zip;
    const zip::Entry& bundle = zip.entries().at(entry);
    std::vector<TileRecord> v1;
    if (!layout.v2) {
        auto index = read_entry_prefix(archive, index_entry_name(bundle.name), kIndexBytes);
        if (!index) return std::unexpected(index.error());
        v1 = v1_records(address, bytes_of(*index));
    }
    if (bundle.encrypted()) return std::unexpected(reading(bundle.name, "encrypted entry: " + zip::quoted(bundle.name)));
    if (bundle.method == zip::method_stored) {
        return read_stored(zip, bundle, std::move(v1), address, layout, action, cancelled);
    }
    return stream_bundle(zip, bundle, std::move(v1), address, layout, action, cancelled);
}

}  // namespace orvane::tile_packages
