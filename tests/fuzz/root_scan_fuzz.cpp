// The root tileset scan against the whole-document reading it replaces:
// whatever the bytes and however they arrive in pieces, the scan ends with
// a head or a sentence; and for a document that parses whole (with one of
// each key the scan looks at), it finds the same version and placement.

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "fuzz_check.hpp"
#include "tilesets/root_location.hpp"
#include "tilesets/root_scan.hpp"

namespace {

std::size_t occurrences(std::string_view text, std::string_view word) {
    std::size_t count = 0;
    for (std::size_t at = text.find(word); at != std::string_view::npos; at = text.find(word, at + 1)) ++count;
    return count;
}

bool same(const std::optional<orvane::LonLat>& a, const std::optional<orvane::LonLat>& b) {
    if (a.has_value() != b.has_value()) return false;
    if (!a) return true;
    return std::abs(a->longitude - b->longitude) < 1e-9 && std::abs(a->latitude - b->latitude) < 1e-9;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t piece = 1 + data[0] % 64;
    std::string_view rest = orvane::fuzz::as_text(data + 1, size - 1);
    const std::string_view text = rest;
    const orvane::tilesets::ByteSource source = [&](char* out, std::size_t capacity) -> std::expected<std::size_t, std::string> {
        const std::size_t n = std::min({capacity, piece, rest.size()});
        std::memcpy(out, rest.data(), n);
        rest.remove_prefix(n);
        return n;
    };
    auto head = orvane::tilesets::scan_tileset(source);
    FUZZ_CHECK(head || !head.error().empty());

    const auto document = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (document.is_discarded() || !document.is_object() || !document.contains("root")) return 0;
    for (std::string_view key : {"\"root\"", "\"asset\"", "\"version\"", "\"boundingVolume\"", "\"transform\"",
                                 "\"region\"", "\"box\"", "\"sphere\""}) {
        if (occurrences(text, key) > 1) return 0;
    }
    FUZZ_CHECK(head);
    const auto& root = document["root"];
    FUZZ_CHECK(same(head->location, orvane::tilesets::root_location(root)));
    std::string version;
    if (auto v = document.value("/asset/version"_json_pointer, nlohmann::json()); v.is_string()) version = v.get<std::string>();
    FUZZ_CHECK(head->version == version);
    return 0;
}
