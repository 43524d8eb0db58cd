#pragma once
// LAS/LAZ inspection through the point-cloud script's "inspect" call: point
// count, format, colour, coordinate system and where on the globe the cloud
// lies. Never fails: every problem is a rejection.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "base/app_handle.hpp"
#include "inspect/inspect_result.hpp"

namespace orvane {

// `extension` is the lower-cased extension, "las" or "laz"; it is the kind.
// `assign_crs` ("EPSG:n") is the coordinate system the points are read in,
// for a cloud without one; the result's note then says so.
InspectResult inspect_pointcloud(const AppHandle& app, const std::string& path,
                                 const std::string& extension, std::uint64_t size_bytes,
                                 const std::optional<std::string>& assign_crs = std::nullopt);

// The result from the script's answer: its standard output, or the error
// text of the run.
InspectResult pointcloud_result(const std::expected<std::string, std::string>& reply,
                                const std::string& path, const std::string& extension,
                                std::uint64_t size_bytes);

}  // namespace orvane
