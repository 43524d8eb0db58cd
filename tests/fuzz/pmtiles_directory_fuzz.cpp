// The PMTiles directory encoder and decoder against each other. The input is
// read two ways: as directory bytes, which decode either to a sentence or to
// entries that encode and decode back to the same entries; and as numbers
// that make sorted entries, which encode and decode back to themselves,
// also through gzip and through the split into root and leaves. The compact
// list of entries encodes as the directory does.

#include <string>
#include <vector>

#include "fuzz_check.hpp"
#include "pmtiles/directory.hpp"
#include "pmtiles/entry_list.hpp"
#include "pmtiles/gzip.hpp"
#include "pmtiles/layout.hpp"

namespace {

using orvane::pmtiles::Entry;

std::uint64_t take(std::string_view& in, std::size_t bytes) {
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < bytes && !in.empty(); ++i) {
        v = (v << 8) | static_cast<unsigned char>(in.front());
        in.remove_prefix(1);
    }
    return v;
}

std::vector<Entry> entries_from(std::string_view in) {
    std::vector<Entry> entries;
    std::uint64_t id = 0, offset = 0;
    while (in.size() >= 4 && entries.size() < 20000) {
        const std::uint8_t steer = static_cast<std::uint8_t>(take(in, 1));
        id += 1 + (steer & 0x80 ? take(in, 3) : 0);
        Entry e;
        e.tile_id = id;
        e.length = static_cast<std::uint32_t>(1 + take(in, 1));
        e.run_length = static_cast<std::uint32_t>(steer & 0x40 ? take(in, 2) : 1);
        e.offset = steer & 0x20 ? take(in, 2) : offset;  // back to earlier data, or right after
        offset = std::max(offset, e.offset + e.length);
        if (e.run_length > 1) id += e.run_length - 1;
        entries.push_back(e);
    }
    return entries;
}

std::vector<Entry> read_leaves(const orvane::pmtiles::Directories& dirs) {
    auto root = orvane::pmtiles::decode_directory(orvane::pmtiles::gunzip(dirs.root, 1u << 26).value());
    FUZZ_CHECK(root);
    if (dirs.leaf_count == 0) return *root;
    std::vector<Entry> all;
    for (const Entry& pointer : *root) {
        FUZZ_CHECK(pointer.run_length == 0 && pointer.offset + pointer.length <= dirs.leaves.size());
        auto bytes = orvane::pmtiles::gunzip(std::string_view(dirs.leaves).substr(pointer.offset, pointer.length), 1u << 26);
        FUZZ_CHECK(bytes);
        auto leaf = orvane::pmtiles::decode_directory(*bytes);
        FUZZ_CHECK(leaf && !leaf->empty() && leaf->front().tile_id == pointer.tile_id);
        all.insert(all.end(), leaf->begin(), leaf->end());
    }
    return all;
}

orvane::pmtiles::EntryList listed(const std::vector<Entry>& entries) {
    orvane::pmtiles::EntryList list;
    for (const Entry& e : entries) list.push_back(e);
    return list;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input = orvane::fuzz::as_text(data, size);

    auto decoded = orvane::pmtiles::decode_directory(input);
    if (!decoded) {
        FUZZ_CHECK(!decoded.error().empty());
    } else {
        auto again = orvane::pmtiles::decode_directory(orvane::pmtiles::encode_directory(*decoded));
        FUZZ_CHECK(again && *again == *decoded);
        FUZZ_CHECK(listed(*decoded).encode() == orvane::pmtiles::encode_directory(*decoded));
    }

    const std::vector<Entry> entries = entries_from(input);
    const std::string bytes = orvane::pmtiles::encode_directory(entries);
    auto back = orvane::pmtiles::decode_directory(bytes);
    FUZZ_CHECK(back && *back == entries);
    FUZZ_CHECK(listed(entries).encode() == bytes);
    auto unzipped = orvane::pmtiles::gunzip(orvane::pmtiles::gzip(bytes), bytes.size());
    FUZZ_CHECK(unzipped && *unzipped == bytes);

    // A small root room forces leaves for all but the smallest directories.
    const std::size_t room = 64 + (size % 512);
    const orvane::pmtiles::Directories dirs = orvane::pmtiles::lay_out_directories(entries, room, 1);
    FUZZ_CHECK(dirs.leaf_count <= 1 || dirs.root.size() <= room);
    FUZZ_CHECK(read_leaves(dirs) == entries);
    return 0;
}
