#include "tile_packages/parse_root_json.hpp"

#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>
#include <optional>

#include "base/ascii_case.hpp"

namespace orvane::tile_packages {

namespace {

using nlohmann::json;

constexpr std::string_view kCompactV1 = "esriMapCacheStorageModeCompact";
constexpr std::string_view kCompactV2 = "esriMapCacheStorageModeCompactV2";

const json* member(const json& object, std::string_view key) {
    if (!object.is_object()) return nullptr;
    const auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

std::optional<double> number_at(const json& object, std::string_view key) {
    const json* value = member(object, key);
    if (value == nullptr || !value->is_number()) return std::nullopt;
    return value->get<double>();
}

// A whole number within [low, high]; a fractional or out-of-range one is
// missing.
std::optional<std::int64_t> integer_at(const json& object, std::string_view key, double low,
                                       double high) {
    const std::optional<double> value = number_at(object, key);
    if (!value || !(*value >= low && *value <= high) || std::trunc(*value) != *value) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(*value);
}

constexpr double kU32Max = std::numeric_limits<std::uint32_t>::max();
constexpr double kI64Limit = 9.0e18;

std::string string_at(const json& object, std::string_view key) {
    const json* value = member(object, key);
    return value != nullptr && value->is_string() ? value->get<std::string>() : std::string();
}

std::vector<Lod> read_lods(const json& tile_info, const json& root) {
    std::vector<Lod> lods;
    const json* list = member(tile_info, "lods");
    if (list == nullptr || !list->is_array()) return lods;
    const auto min_lod = integer_at(root, "minLOD", 0, kU32Max);
    const auto max_lod = integer_at(root, "maxLOD", 0, kU32Max);
    for (const json& lod : *list) {
        const auto level = integer_at(lod, "level", 0, kU32Max);
        const auto resolution = number_at(lod, "resolution");
        if (!level || !resolution) continue;
        if ((min_lod && *level < *min_lod) || (max_lod && *level > *max_lod)) continue;
        lods.push_back({static_cast<std::uint32_t>(*level), *resolution});
    }
    return lods;
}

// wkid, or latestWkid when wkid is missing.
std::int64_t wkid_of(const json& reference) {
    if (auto wkid = integer_at(reference, "wkid", -kI64Limit, kI64Limit)) return *wkid;
    return integer_at(reference, "latestWkid", -kI64Limit, kI64Limit).value_or(0);
}

}  // namespace

std::expected<Scheme, std::string> parse_root_json(std::string_view text) {
    const json root = json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (root.is_discarded()) return std::unexpected("root.json parse error: not valid JSON");
    static const json kNone = json::object();
    const json* found_info = member(root, "tileInfo");
    const json& tile_info = found_info != nullptr ? *found_info : kNone;
    const json* found_storage = member(root, "storageInfo");
    const json& storage = found_storage != nullptr ? *found_storage : kNone;

    Scheme scheme;
    scheme.storage_format = string_at(storage, "storageFormat");
    scheme.compact = equals_ascii_nocase(scheme.storage_format, kCompactV1);
    scheme.compact_v2 = equals_ascii_nocase(scheme.storage_format, kCompactV2);
    scheme.packet_size =
        static_cast<std::uint32_t>(integer_at(storage, "packetSize", 0, kU32Max).value_or(128));
    scheme.tile_cols =
        static_cast<std::uint32_t>(integer_at(tile_info, "cols", 0, kU32Max).value_or(256));
    const json* reference = member(tile_info, "spatialReference");
    if (reference == nullptr) reference = member(root, "spatialReference");
    if (reference != nullptr) scheme.wkid = wkid_of(*reference);
    if (const json* origin = member(tile_info, "origin")) {
        scheme.origin_x = number_at(*origin, "x").value_or(0.0);
        scheme.origin_y = number_at(*origin, "y").value_or(0.0);
    }
    scheme.lods = read_lods(tile_info, root);
    return scheme;
}

}  // namespace orvane::tile_packages
