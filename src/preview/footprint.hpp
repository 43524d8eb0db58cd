#pragma once
// Where a previewable file lies: its bounds in WGS 84 degrees and the point
// a marker goes to. PMTiles archives are read from their header; rasters
// through gdalinfo's WGS 84 extent; Esri tile packages from the extent of
// their item description; 3D Tiles tilesets (folders, .zip, .3tz)
// from their root's bounding volume; LAS/LAZ point clouds from the
// point-cloud script's inspection. Kinds without either answer nulls.

#include <expected>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "base/app_handle.hpp"
#include "tilesets/tileset_info.hpp"

namespace orvane::preview {

// Across the 180° meridian the east edge lies past 180.
using Bounds = LonLatBounds;

struct Footprint {
    std::optional<Bounds> bounds;
    std::optional<double> lon, lat;
};

// The bounds of a PMTiles header (127 bytes or more), or why it is not one.
std::expected<Bounds, std::string> pmtiles_header_bounds(std::string_view header);

// The bounds of a gdalinfo -json document's "wgs84Extent" polygon, if any.
std::optional<Bounds> gdalinfo_wgs84_bounds(const nlohmann::json& document);

// The footprint of a file by its extension; engine failures are answered as
// their text. `assign_crs` ("EPSG:n") is the coordinate system a point cloud
// without one of its own is read in, as the card assigned it.
std::expected<Footprint, std::string> locate(const AppHandle& app, const std::string& path,
                                             const std::optional<std::string>& assign_crs = std::nullopt);

// {"bounds": {west, south, east, north} | null, "location": {lon, lat} | null}
nlohmann::ordered_json to_json(const Footprint& footprint);

}  // namespace orvane::preview
