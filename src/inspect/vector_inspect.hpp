#pragma once
// Vector data through `ogrinfo -json -so`: its layers (name, geometry type,
// feature count), coordinate system and where on the globe it lies. Never
// fails: every problem is a rejection in one sentence.

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "base/app_handle.hpp"
#include "inspect/inspect_result.hpp"

namespace orvane {

// `extension` is the lower-cased extension ("zip" for a zipped Shapefile).
// `assign_crs` ("EPSG:n") is the coordinate system the features are read
// in, for data without one.
InspectResult inspect_vector(const AppHandle& app, const std::string& path, const std::string& extension,
                             std::uint64_t size_bytes, const std::optional<std::string>& assign_crs = std::nullopt);

// Where vector data lies in longitude and latitude: the extent of its
// layers (west, south, east, north; a projected extent by its corners) and
// its middle. Nothing of either for data without a coordinate system (and
// none assigned), an extent off the globe, or one GDAL does not report;
// data GDAL can't read is that sentence.
struct VectorExtent {
    std::optional<std::array<double, 4>> bounds;
    std::optional<double> lon, lat;
};
std::expected<VectorExtent, std::string> vector_extent(const AppHandle& app, const std::string& path,
                                                      const std::string& extension,
                                                      const std::optional<std::string>& assign_crs = std::nullopt);

// Whether the data names no coordinate system and was read as longitude and
// latitude in WGS 84 (a CSV): a coordinate system given for it is used.
bool read_as_lon_lat(const InspectResult& result);

// GDAL's options for reading the vector data at `path` (vector_open_options):
// a zip whose entry names are UTF-8 without saying so (as zip tools on Linux
// and macOS write them) has them read as UTF-8.
std::vector<std::string> vector_read_options(const std::string& path, const std::string& extension);

// Whether a .zip holds a Shapefile and no 3D Tiles tileset.
bool zip_holds_shapefile(const std::string& path);

// Whether a .json file holds a GeoJSON object rather than a tileset.
bool json_is_geojson(const std::string& path);

}  // namespace orvane
