#pragma once
// The coordinate system of a .prj file (WKT, as GIS programs write beside a
// raster or a Shapefile), as the EPSG code a raster can be assigned.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "base/app_handle.hpp"

namespace orvane {

// "EPSG:n" for the WKT in the file at `prj_path`. GDAL reads it (from a
// file in a private folder, never from an argument): first as the system of
// a one-pixel virtual raster, and, when that names no EPSG code (the ESRI
// dialect carries none), as the system of an empty Shapefile, whose reader
// matches it to the EPSG database. Fails with one sentence, `what_to_do`
// after its colon:
//   “scan.prj” doesn't name a coordinate system Orvane knows: enter its EPSG code on the card.
// or, for a file that can't be read, that it couldn't be read and why.
std::expected<std::string, std::string> prj_crs(const AppHandle& app, const std::string& prj_path,
                                                std::string_view what_to_do);

// The window's advice for a .prj that names no known system.
inline constexpr std::string_view kEnterOnTheCard = "enter its EPSG code on the card";

// The .prj beside a raster under the same stem ("scan.prj" or "scan.PRJ"
// beside "scan.tif"), when there is one.
std::optional<std::string> side_prj(const std::string& raster_path);

}  // namespace orvane
