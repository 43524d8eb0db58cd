#pragma once
// Inspection of a raster read in a coordinate system the user gives it (for a
// file that has none of its own). The file itself is never changed: GDAL is
// handed a virtual raster, in a temporary folder, that adds the coordinate system.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "base/app_handle.hpp"
#include "base/work_folder.hpp"
#include "inspect/inspect_result.hpp"

namespace orvane {

// A raster as GDAL is to read it: the file itself, or, with a coordinate
// system assigned, a virtual raster that adds it, kept in a private
// temporary folder that goes with this.
class RasterSource {
public:
    explicit RasterSource(std::string path) : path_(std::move(path)) {}
    RasterSource(std::string path, WorkFolder folder) : path_(std::move(path)), folder_(std::move(folder)) {}
    const std::string& path() const { return path_; }

private:
    std::string path_;
    std::optional<WorkFolder> folder_;
};

// `crs` is "EPSG:n" or nothing (the file as it is). A code GDAL does not know gives
//   unknown coordinate system: EPSG:n is not in GDAL's EPSG database
std::expected<RasterSource, std::string> raster_source(const AppHandle& app, const std::string& path,
                                                       const std::optional<std::string>& crs);

// `crs` is "EPSG:n". A code GDAL does not know gives
//   unknown coordinate system: EPSG:n is not in GDAL's EPSG database
std::expected<InspectResult, std::string> inspect_raster_with_crs(const AppHandle& app,
                                                                  const std::string& path,
                                                                  std::uint64_t size_bytes,
                                                                  const std::string& crs);

// The refusal of `crs` ("EPSG:n") for the raster at `path`, in the words of
// raster_source: a code GDAL does not know, or a vertical system (heights
// place nothing on the ground). Nothing when the system can place the
// raster, or when GDAL can't read the file (the conversion then says so).
std::optional<std::string> assigned_crs_refusal(const AppHandle& app, const std::string& path,
                                                const std::string& crs);

// The note an inspection with an assigned coordinate system carries.
std::string assigned_crs_note(const std::string& crs);

}  // namespace orvane
