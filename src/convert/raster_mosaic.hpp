#pragma once
// Several rasters merged into one source for the raster chains: each member
// described by gdalinfo (several at once), the members that can't join
// refused by name, the ones in another coordinate system warped onto the
// first one's grid through virtual rasters, and one virtual raster of them
// all written in the work folder. Nothing is copied: the chains read the
// members' own pixels through it.

#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include "base/app_handle.hpp"
#include "engines/engine_paths.hpp"
#include "engines/step_runner.hpp"

namespace orvane {

inline constexpr std::string_view kBuildingMosaic = "Building mosaic";

// The mosaic's virtual raster (as the engines are given it), written in
// `work`; progress goes out as "Building mosaic" over `part`.
std::expected<std::string, std::string> build_mosaic(const AppHandle& app, const StepContext& context,
                                                     const std::vector<std::string>& members,
                                                     const std::filesystem::path& work, const Envs& gdal_env,
                                                     StepSpan part);

}  // namespace orvane
