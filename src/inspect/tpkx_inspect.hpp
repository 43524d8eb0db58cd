#pragma once
// Esri .tpkx inspection through gdalinfo: can GDAL read the package, and in
// which coordinate system. Never fails: an engine failure is a rejection.

#include <cstdint>
#include <expected>
#include <string>

#include "base/app_handle.hpp"
#include "inspect/inspect_result.hpp"

namespace orvane {

InspectResult inspect_tpkx(const AppHandle& app, const std::string& path,
                           std::uint64_t size_bytes);

// The result from gdalinfo's answer: its standard output, or its error text.
InspectResult tpkx_result(const std::expected<std::string, std::string>& gdalinfo,
                          std::uint64_t size_bytes);

}  // namespace orvane
