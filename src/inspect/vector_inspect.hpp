#pragma once
// Vector data through `ogrinfo -json -so`: its layers (name, geometry type,
// feature count), coordinate system and where on the globe it lies. Never
// fails: every problem is a rejection in one sentence.

#include <cstdint>
#include <optional>
#include <string>

#include "base/app_handle.hpp"
#include "inspect/inspect_result.hpp"

namespace orvane {

// `extension` is the lower-cased extension ("zip" for a zipped Shapefile).
// `assign_crs` ("EPSG:n") is the coordinate system the features are read
// in, for data without one.
InspectResult inspect_vector(const AppHandle& app, const std::string& path, const std::string& extension,
                             std::uint64_t size_bytes, const std::optional<std::string>& assign_crs = std::nullopt);

// Whether a .zip holds a Shapefile and no 3D Tiles tileset.
bool zip_holds_shapefile(const std::string& path);

// Whether a .json file holds a GeoJSON object rather than a tileset.
bool json_is_geojson(const std::string& path);

}  // namespace orvane
