#include "pointcloud/pointcloud_reply.hpp"

#include <cmath>
#include <limits>

#include "base/json_lookup.hpp"
#include "base/utf8.hpp"
#include "engines/engine_paths.hpp"
#include "engines/step_runner.hpp"
#include "pointcloud/pointcloud_args.hpp"

namespace orvane {

namespace {

// A non-negative integer; fractions, negative numbers and other types are absent.
std::optional<std::uint64_t> whole_number(const nlohmann::json* value) {
    if (value == nullptr || !value->is_number_integer()) return std::nullopt;
    if (value->is_number_unsigned()) return value->get<std::uint64_t>();
    const auto signed_value = value->get<std::int64_t>();
    if (signed_value < 0) return std::nullopt;
    return static_cast<std::uint64_t>(signed_value);
}

// The first `count` members of an array of at least that many numbers.
std::optional<std::vector<double>> leading_numbers(const nlohmann::json& reply, std::string_view key,
                                                   std::size_t count) {
    const nlohmann::json* array = json_at(reply, {key});
    if (array == nullptr || !array->is_array() || array->size() < count) return std::nullopt;
    std::vector<double> values;
    for (std::size_t i = 0; i < count; ++i) {
        const nlohmann::json& value = (*array)[i];
        if (!value.is_number() || !std::isfinite(value.get<double>())) return std::nullopt;
        values.push_back(value.get<double>());
    }
    return values;
}

bool on_globe(double longitude, double latitude) {
    return std::abs(longitude) <= 180.0 && std::abs(latitude) <= 90.0;
}

// Only a place on the globe is a location; anything else (an overflowed
// number, a projection gone wrong) would put the cloud nowhere.
std::optional<LonLat> read_location(const nlohmann::json& reply) {
    auto lonlat = leading_numbers(reply, "lonlat", 2);
    if (!lonlat || !on_globe((*lonlat)[0], (*lonlat)[1])) return std::nullopt;
    return LonLat{(*lonlat)[0], (*lonlat)[1]};
}

// West to east at most once around the globe (east past 180 across the
// meridian), south to north.
std::optional<LonLatBounds> read_bounds(const nlohmann::json& reply) {
    auto edges = leading_numbers(reply, "lonlatBounds", 4);
    if (!edges) return std::nullopt;
    const LonLatBounds b{(*edges)[0], (*edges)[1], (*edges)[2], (*edges)[3]};
    const bool area = on_globe(b.west, b.south) && std::abs(b.north) <= 90.0 && b.south <= b.north &&
                      b.west <= b.east && b.east <= b.west + 360.0;
    if (!area) return std::nullopt;
    return b;
}

}  // namespace

std::expected<std::string, std::string> run_pointcloud_inspect(const AppHandle& app, const std::string& path,
                                                               const std::optional<std::string>& assign_crs) {
    std::vector<std::string> script_args{"inspect", engine_path_arg(path)};
    if (assign_crs) script_args.push_back(*assign_crs);
    return run_capture(py3d_python(app), pointcloud_args(app, script_args), py3d_envs());
}

CloudFacts read_cloud_facts(const nlohmann::json& reply) {
    CloudFacts facts;
    facts.points = whole_number(json_at(reply, {"points"})).value_or(0);
    facts.crs_name = json_string_at(reply, {"crsName"});
    facts.location = read_location(reply);
    if (facts.location) facts.bounds = read_bounds(reply);
    const nlohmann::json* rgb = json_at(reply, {"hasRgb"});
    facts.has_rgb = rgb != nullptr && rgb->is_boolean() && rgb->get<bool>();
    facts.version = json_string_at(reply, {"version"});
    // An EPSG code is a 32-bit number; anything larger is not one.
    auto epsg = whole_number(json_at(reply, {"epsg"}));
    if (epsg && *epsg <= std::numeric_limits<std::uint32_t>::max()) {
        facts.epsg = static_cast<std::uint32_t>(*epsg);
    }
    return facts;
}

}  // namespace orvane
