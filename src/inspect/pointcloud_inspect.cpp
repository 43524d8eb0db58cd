#include "inspect/pointcloud_inspect.hpp"

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>

#include "engines/engine_paths.hpp"
#include "engines/step_runner.hpp"
#include "engines/text_trim.hpp"
#include "engines/utf8.hpp"
#include "engines/ascii_case.hpp"
#include "inspect/final_component.hpp"
#include "inspect/group_thousands.hpp"
#include "inspect/json_lookup.hpp"
#include "inspect/last_error_line.hpp"
#include "inspect/location_text.hpp"
#include "inspect/assigned_crs.hpp"
#include "tilesets/pointcloud_args.hpp"

namespace orvane {

namespace {

constexpr std::string_view kReadFailure = "Couldn't read this point cloud: ";

struct LonLat {
    double longitude;
    double latitude;
};

// What the reply says; a key of another type counts as absent.
struct CloudFacts {
    std::uint64_t points = 0;
    std::string crs_name;
    std::optional<LonLat> location;
    bool has_rgb = false;
    std::string version;
    std::optional<std::uint32_t> epsg;
};

// A non-negative integer; fractions, negative numbers and other types are absent.
std::optional<std::uint64_t> whole_number(const nlohmann::json* value) {
    if (value == nullptr || !value->is_number_integer()) return std::nullopt;
    if (value->is_number_unsigned()) return value->get<std::uint64_t>();
    const auto signed_value = value->get<std::int64_t>();
    if (signed_value < 0) return std::nullopt;
    return static_cast<std::uint64_t>(signed_value);
}

std::optional<LonLat> read_location(const nlohmann::json& reply) {
    const nlohmann::json* lonlat = json_at(reply, {"lonlat"});
    if (lonlat == nullptr || !lonlat->is_array() || lonlat->size() < 2) return std::nullopt;
    const nlohmann::json& lon = (*lonlat)[0];
    const nlohmann::json& lat = (*lonlat)[1];
    if (!lon.is_number() || !lat.is_number()) return std::nullopt;
    const LonLat place{lon.get<double>(), lat.get<double>()};
    // Only a place on the globe is a location; anything else (an overflowed
    // number, a projection gone wrong) would put the cloud nowhere.
    if (!std::isfinite(place.longitude) || !std::isfinite(place.latitude)) return std::nullopt;
    if (std::abs(place.longitude) > 180.0 || std::abs(place.latitude) > 90.0) return std::nullopt;
    return place;
}

CloudFacts read_facts(const nlohmann::json& reply) {
    CloudFacts facts;
    facts.points = whole_number(json_at(reply, {"points"})).value_or(0);
    facts.crs_name = json_string_at(reply, {"crsName"});
    facts.location = read_location(reply);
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

std::string cloud_detail(const CloudFacts& facts, const std::string& extension) {
    return group_thousands(facts.points) + " points \u00B7 " + ascii_upper(extension) + " " +
           facts.version + (facts.has_rgb ? " \u00B7 RGB" : "");
}

Validation cloud_validation(const CloudFacts& facts, const std::string& path) {
    const std::string name = "\u201C" + file_name(path) + "\u201D";
    if (facts.points == 0) return invalid("unsupported", name + " has no points.");
    if (facts.crs_name.empty()) {
        return invalid("no_crs", name +
                                     " has no coordinate system, so Orvane can't place it on the "
                                     "globe. Re-export it with its CRS (e.g. in CloudCompare, "
                                     "PDAL or LAStools).");
    }
    if (!facts.location) {
        return invalid("no_crs", name + " uses a coordinate system (" + facts.crs_name +
                                     ") that couldn't be converted to latitude/longitude.");
    }
    return ok();
}

}  // namespace

InspectResult pointcloud_result(const std::expected<std::string, std::string>& reply,
                                const std::string& path, const std::string& extension,
                                std::uint64_t size_bytes) {
    if (!reply) {
        return result_of_kind(extension, size_bytes,
                              invalid("unsupported", std::string(kReadFailure) +
                                                         last_error_line(reply.error())));
    }
    // A reply that does not parse is read as an empty object.
    const auto document =
        nlohmann::json::parse(trim_whitespace(*reply), nullptr, /*allow_exceptions=*/false);
    if (const nlohmann::json* error = json_at(document, {"error"}); error && error->is_string()) {
        return result_of_kind(extension, size_bytes,
                              invalid("unsupported", std::string(kReadFailure) +
                                                         error->get<std::string>()));
    }

    const CloudFacts facts = read_facts(document);
    InspectResult result = result_of_kind(extension, size_bytes, cloud_validation(facts, path));
    result.detail = cloud_detail(facts, extension);
    result.epsg = facts.epsg;
    result.crsName = facts.location ? named_location(facts.crs_name, facts.location->latitude,
                                                     facts.location->longitude)
                                    : facts.crs_name;
    if (result.validation.code == "ok") {
        result.outputs = {"3tz"};
        if (!facts.has_rgb) result.note = "This file has no colour, so the points will draw in a single colour.";
    }
    return result;
}

InspectResult inspect_pointcloud(const AppHandle& app, const std::string& path,
                                 const std::string& extension, std::uint64_t size_bytes,
                                 const std::optional<std::string>& assign_crs) {
    std::vector<std::string> script_args{"inspect", engine_path_arg(utf8_lossy(path))};
    if (assign_crs) script_args.push_back(*assign_crs);
    auto reply = run_capture(py3d_python(app), pointcloud_args(app, script_args), py3d_envs());
    InspectResult result = pointcloud_result(reply, path, extension, size_bytes);
    if (assign_crs && result.validation.code == "ok") {
        const std::string assigned = assigned_crs_note(*assign_crs);
        result.note = result.note.empty() ? assigned : assigned + " " + result.note;
    }
    return result;
}

}  // namespace orvane
