#include "tile_packages/package_extent.hpp"

#include <nlohmann/json.hpp>
#include <pugixml.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "base/ascii_case.hpp"
#include "base/text_trim.hpp"
#include "base/unicode_lower.hpp"
#include "tile_packages/number_text.hpp"

namespace orvane::tile_packages {

namespace {

constexpr double kHalfWorld = 20037508.342789244;
constexpr double kMaxLatitude = 85.0511287798066;
constexpr double kDegrees = 180.0 / std::numbers::pi;
constexpr std::size_t kItemInfoLimit = 1 << 20;

double longitude_of(double x) { return x / kHalfWorld * 180.0; }
double latitude_of(double y) {
    return std::atan(std::sinh(y / kHalfWorld * std::numbers::pi)) * kDegrees;
}

bool in_degrees(const GeoBox& b) {
    return std::abs(b.west) <= 180.0 && std::abs(b.east) <= 180.0 && std::abs(b.south) <= 90.0 &&
           std::abs(b.north) <= 90.0;
}

GeoBox from_mercator(const GeoBox& b) {
    return {longitude_of(b.west), latitude_of(b.south), longitude_of(b.east), latitude_of(b.north)};
}

// A box with finite corners and a positive area, in degrees: given so, or
// in Web Mercator metres (said so, or too large for degrees).
std::optional<GeoBox> usable(GeoBox b, bool mercator) {
    for (double v : {b.west, b.south, b.east, b.north}) {
        if (!std::isfinite(v)) return std::nullopt;
    }
    if (mercator || !in_degrees(b)) b = from_mercator(b);
    b.west = std::clamp(b.west, -180.0, 180.0);
    b.east = std::clamp(b.east, -180.0, 180.0);
    b.south = std::clamp(b.south, -kMaxLatitude, kMaxLatitude);
    b.north = std::clamp(b.north, -kMaxLatitude, kMaxLatitude);
    if (!(b.west < b.east && b.south < b.north)) return std::nullopt;
    return b;
}

std::optional<double> xml_number(pugi::xml_node extent, const char* name) {
    const pugi::xml_node node = extent.child(name);
    if (!node) return std::nullopt;
    return read_f64(trim_whitespace(node.child_value()));
}

std::optional<double> json_number(const nlohmann::json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_number()) return std::nullopt;
    return found->get<double>();
}

bool mercator_wkid(const nlohmann::json& extent) {
    const auto reference = extent.find("spatialReference");
    if (reference == extent.end() || !reference->is_object()) return false;
    for (const char* key : {"wkid", "latestWkid"}) {
        const std::optional<double> wkid = json_number(*reference, key);
        if (wkid && (*wkid == 3857 || *wkid == 102100 || *wkid == 102113)) return true;
    }
    return false;
}

std::optional<std::string> entry_ending(const Archive& archive, std::string_view suffix) {
    for (const std::string& name : archive.names()) {
        const std::string lower = unicode_lower(name);
        if (lower == suffix.substr(1) || lower.ends_with(suffix)) return name;
    }
    return std::nullopt;
}

double tile_longitude(double col, double n) { return col / n * 360.0 - 180.0; }
double tile_latitude(double row, double n) {
    return std::atan(std::sinh(std::numbers::pi * (1.0 - 2.0 * row / n))) * kDegrees;
}

}  // namespace

std::optional<GeoBox> extent_from_iteminfo_xml(std::string_view text) {
    pugi::xml_document document;
    if (!document.load_buffer(text.data(), text.size(), pugi::parse_default, pugi::encoding_utf8)) {
        return std::nullopt;
    }
    const pugi::xml_node extent = document.document_element().child("extent");
    const auto west = xml_number(extent, "xmin");
    const auto south = xml_number(extent, "ymin");
    const auto east = xml_number(extent, "xmax");
    const auto north = xml_number(extent, "ymax");
    if (!west || !south || !east || !north) return std::nullopt;
    return usable({*west, *south, *east, *north}, false);
}

std::optional<GeoBox> extent_from_iteminfo_json(std::string_view text) {
    const nlohmann::json document = nlohmann::json::parse(text, nullptr, false);
    if (!document.is_object()) return std::nullopt;
    const auto extent = document.find("extent");
    if (extent == document.end() || !extent->is_object()) return std::nullopt;
    const auto west = json_number(*extent, "xmin");
    const auto south = json_number(*extent, "ymin");
    const auto east = json_number(*extent, "xmax");
    const auto north = json_number(*extent, "ymax");
    if (!west || !south || !east || !north) return std::nullopt;
    return usable({*west, *south, *east, *north}, mercator_wkid(*extent));
}

std::optional<GeoBox> package_extent(const Package& package) {
    return package_extent(package.archive, package.noun);
}

std::optional<GeoBox> package_extent(const Archive& archive, std::string_view noun) {
    const bool tpkx = noun == ".tpkx";
    const auto entry = entry_ending(archive, tpkx ? "/iteminfo.json" : "/esriinfo/iteminfo.xml");
    if (!entry) return std::nullopt;
    auto bytes = read_entry_capped(archive, *entry, kItemInfoLimit);
    if (!bytes) return std::nullopt;
    return tpkx ? extent_from_iteminfo_json(*bytes) : extent_from_iteminfo_xml(*bytes);
}

GeoBox tile_box(const std::optional<TileExtent>& extent, std::uint32_t zoom) {
    if (!extent) return {-180.0, -kMaxLatitude, 180.0, kMaxLatitude};
    const double n = std::exp2(static_cast<double>(zoom));
    return {tile_longitude(extent->min_col, n), tile_latitude(extent->max_row + 1.0, n),
            tile_longitude(extent->max_col + 1.0, n), tile_latitude(extent->min_row, n)};
}

GeoBox clipped_bounds(const std::optional<GeoBox>& own, const GeoBox& tiles) {
    if (!own) return tiles;
    const GeoBox clipped{std::max(own->west, tiles.west), std::max(own->south, tiles.south),
                         std::min(own->east, tiles.east), std::min(own->north, tiles.north)};
    if (!(clipped.west < clipped.east && clipped.south < clipped.north)) return tiles;
    return clipped;
}

std::string bounds_text(const GeoBox& b) {
    char text[160];
    std::snprintf(text, sizeof text, "%.6f,%.6f,%.6f,%.6f", b.west, b.south, b.east, b.north);
    return text;
}

std::string centre_text(const GeoBox& b, std::uint32_t zoom) {
    char text[120];
    std::snprintf(text, sizeof text, "%.6f,%.6f,%u", (b.west + b.east) / 2.0, (b.south + b.north) / 2.0,
                  zoom);
    return text;
}

}  // namespace orvane::tile_packages
