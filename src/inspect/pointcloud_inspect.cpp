#include "inspect/pointcloud_inspect.hpp"

#include <nlohmann/json.hpp>

#include "base/ascii_case.hpp"
#include "base/final_component.hpp"
#include "base/json_lookup.hpp"
#include "base/text_trim.hpp"
#include "inspect/assigned_crs.hpp"
#include "inspect/group_thousands.hpp"
#include "inspect/last_error_line.hpp"
#include "inspect/location_text.hpp"
#include "pointcloud/pointcloud_reply.hpp"

namespace orvane {

namespace {

constexpr std::string_view kReadFailure = "Couldn't read this point cloud: ";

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

    const CloudFacts facts = read_cloud_facts(document);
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
    auto reply = run_pointcloud_inspect(app, path, assign_crs);
    InspectResult result = pointcloud_result(reply, path, extension, size_bytes);
    if (assign_crs && result.validation.code == "ok") {
        const std::string assigned = assigned_crs_note(*assign_crs);
        result.note = result.note.empty() ? assigned : assigned + " " + result.note;
    }
    return result;
}

}  // namespace orvane
