// The tile-package readers that take bytes from inside a package: conf.xml
// text, bundle entry names, and a bundle walked through its index. The first
// input byte picks the reader; the rest is its input (for conf.xml from its
// first "<", so that the stored conf.xml inside a seed package is reached).

#include <cmath>
#include <algorithm>
#include <string>

#include "fuzz_check.hpp"
#include "tile_packages/bundle_name.hpp"
#include "tile_packages/bundle_tiles.hpp"
#include "tile_packages/parse_conf.hpp"
#include "tile_packages/validate.hpp"

namespace {

using namespace orvane::tile_packages;

void conf(std::string_view text) {
    auto scheme = parse_conf(text);
    if (!scheme) {
        FUZZ_CHECK(scheme.error().starts_with("conf.xml parse error: "));
        return;
    }
    auto levels = validate(*scheme);
    if (!levels) {
        FUZZ_CHECK(levels.error().starts_with("this .tpk "));
        return;
    }
    // Passing means every level's resolution is a finite number near a web
    // zoom's, and the origin is finite.
    FUZZ_CHECK(levels->lowest <= levels->highest && levels->highest <= 30);
    FUZZ_CHECK(std::isfinite(scheme->origin_x) && std::isfinite(scheme->origin_y));
    for (const Lod& lod : scheme->lods) {
        FUZZ_CHECK(std::isfinite(lod.resolution) && lod.resolution > 0);
        const std::uint32_t zoom = levels->zoom_of_level.at(lod.level);
        FUZZ_CHECK(zoom >= levels->lowest && zoom <= levels->highest);
    }
}

void name(std::string_view text) {
    const auto address = parse_bundle_name(text);
    if (!address) return;
    FUZZ_CHECK(text.ends_with(".bundle"));
    // The level comes from a folder: some component before the file name.
    const std::size_t slash = text.rfind('/');
    FUZZ_CHECK(slash != std::string_view::npos);
    const std::string digits = std::to_string(address->level);
    bool named = false;
    for (std::size_t at = text.find_first_of("Ll"); at < slash; at = text.find_first_of("Ll", at + 1)) {
        std::size_t end = at + 1;
        while (end < slash && text[end] == '0') ++end;
        if (text.substr(end, digits.size()) == digits || (address->level == 0 && end > at + 1)) named = true;
    }
    FUZZ_CHECK(named);
}

void bundle(orvane::fuzz::InputPieces& pieces) {
    BundleAddress address;
    address.level = pieces.byte() % 40;
    std::uint32_t fields[2] = {};
    for (std::uint32_t& f : fields) {
        for (int i = 0; i < 4; ++i) f = (f << 8) | pieces.byte();
    }
    address.row0 = fields[0];
    address.col0 = fields[1];
    // The index: a header and records from the input, up to all 16,384.
    const std::size_t index_size = (std::size_t{pieces.byte()} << 8 | pieces.byte()) * 2;
    const std::string_view index_text = pieces.rest();
    const std::size_t take = std::min(index_size, index_text.size());
    const Bytes index(reinterpret_cast<const unsigned char*>(index_text.data()), take);
    const std::string_view rest = index_text.substr(take);
    const Bytes data(reinterpret_cast<const unsigned char*>(rest.data()), rest.size());

    const std::uint64_t n = address.level >= 32 ? std::uint64_t{1} << 32 : std::uint64_t{1} << address.level;
    std::size_t tiles = 0;
    auto walked = visit_bundle_tiles(address, index, data,
        [&](std::uint32_t column, std::uint32_t row, Bytes tile) -> std::expected<void, std::string> {
            FUZZ_CHECK(column < n && row < n);
            FUZZ_CHECK(column >= address.col0 && column - address.col0 < 128);
            FUZZ_CHECK(row >= address.row0 && row - address.row0 < 128);
            FUZZ_CHECK(!tile.empty());
            FUZZ_CHECK(tile.data() >= data.data() + 4);
            FUZZ_CHECK(tile.data() + tile.size() <= data.data() + data.size());
            if (++tiles == 1000) return std::unexpected("enough");
            return {};
        });
    FUZZ_CHECK(walked || walked.error() == "enough");
    FUZZ_CHECK(tiles <= (index.size() < 16 ? 0 : (index.size() - 16) / 5));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    orvane::fuzz::InputPieces pieces(orvane::fuzz::as_text(data, size));
    switch (pieces.byte() % 3) {
        case 0: {
            const std::string_view rest = pieces.rest();
            conf(rest.substr(std::min(rest.find('<'), rest.size())));
            break;
        }
        case 1: name(pieces.rest()); break;
        default: bundle(pieces); break;
    }
    return 0;
}
