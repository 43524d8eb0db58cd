// The .tpkx readers that take bytes from inside a package: root.json text
// and the head (header and index) of a V2 bundle. The first input byte
// picks the reader; the rest is its input (for root.json from its first
// "{", so that the stored root.json inside a seed package is reached).

#include <algorithm>
#include <cmath>
#include <string>

#include "fuzz_check.hpp"
#include "tile_packages/bundle_reader.hpp"
#include "tile_packages/parse_root_json.hpp"
#include "tile_packages/validate.hpp"

namespace {

using namespace orvane::tile_packages;

void root_json(std::string_view text) {
    auto scheme = parse_root_json(text);
    if (!scheme) {
        FUZZ_CHECK(scheme.error().starts_with("root.json parse error: "));
        return;
    }
    auto levels = validate(*scheme, ".tpkx");
    if (!levels) {
        FUZZ_CHECK(levels.error().starts_with("this .tpkx "));
        return;
    }
    FUZZ_CHECK(scheme->compact || scheme->compact_v2);
    FUZZ_CHECK(levels->lowest <= levels->highest && levels->highest <= 30);
    FUZZ_CHECK(!scheme->compact_v2 || (scheme->packet_size > 0 && scheme->packet_size <= 1024));
    for (const Lod& lod : scheme->lods) {
        FUZZ_CHECK(std::isfinite(lod.resolution) && lod.resolution > 0);
        FUZZ_CHECK(levels->zoom_of_level.contains(lod.level));
    }
}

// A bundle's head at a made-up address and packet size; the records found
// lie inside the level, the packet and the bundle.
void v2_head(orvane::fuzz::InputPieces& pieces) {
    BundleAddress address;
    address.level = pieces.byte() % 32;
    address.row0 = static_cast<std::uint32_t>(pieces.byte()) << (address.level / 2);
    address.col0 = static_cast<std::uint32_t>(pieces.byte()) << (address.level / 2);
    const std::uint32_t packet = 1 + pieces.byte() % 160;
    const std::uint64_t bundle_size = std::uint64_t{pieces.byte()} << (pieces.byte() % 40);
    const std::string_view rest = pieces.rest();
    const Bytes head(reinterpret_cast<const unsigned char*>(rest.data()), rest.size());
    const std::uint64_t n = std::uint64_t{1} << address.level;
    const auto records = v2_records(address, packet, head, bundle_size);
    const std::uint64_t whole = head.size() < kV2HeaderBytes ? 0 : (head.size() - kV2HeaderBytes) / 8;
    FUZZ_CHECK(records.size() <= std::min<std::uint64_t>(whole, std::uint64_t{packet} * packet));
    for (const TileRecord& r : records) {
        FUZZ_CHECK(r.column < n && r.row < n);
        FUZZ_CHECK(r.column - address.col0 < packet && r.row - address.row0 < packet);
        FUZZ_CHECK(r.length > 0 && r.length < (std::uint64_t{1} << 24));
        FUZZ_CHECK(r.start <= bundle_size && r.length <= bundle_size - r.start);
        FUZZ_CHECK(!r.length_prefixed);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    orvane::fuzz::InputPieces pieces(orvane::fuzz::as_text(data, size));
    if (pieces.byte() % 2 == 0) {
        const std::string_view rest = pieces.rest();
        root_json(rest.substr(std::min(rest.find('{'), rest.size())));
    } else {
        v2_head(pieces);
    }
    return 0;
}
