#pragma once
// The point-cloud script's answer to "inspect": running it, and what its
// answer says. Inspection and the map preview both read clouds through it.

#include <cstdint>
#include <expected>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "base/app_handle.hpp"
#include "tilesets/tileset_info.hpp"

namespace orvane {

// What the reply says; a key of another type counts as absent.
struct CloudFacts {
    std::uint64_t points = 0;
    std::string crs_name;
    std::optional<LonLat> location;     // "lonlat", when a place on the globe
    std::optional<LonLatBounds> bounds; // "lonlatBounds", when an area on the globe
    bool has_rgb = false;
    std::string version;
    std::optional<std::uint32_t> epsg;
};

// The script's standard output for `path`, its points read in `assign_crs`
// ("EPSG:n") when given, or the error text of the run.
std::expected<std::string, std::string> run_pointcloud_inspect(const AppHandle& app, const std::string& path,
                                                               const std::optional<std::string>& assign_crs);

CloudFacts read_cloud_facts(const nlohmann::json& reply);

}  // namespace orvane
