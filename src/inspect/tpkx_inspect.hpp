#pragma once
// Esri .tpkx inspection: read by the application itself from its root.json
// and bundles, as a .tpk is. Never fails: a problem is a rejection.

#include <cstdint>
#include <string>

#include "inspect/inspect_result.hpp"

namespace orvane {

InspectResult inspect_tpkx(const std::string& path, std::uint64_t size_bytes);

}  // namespace orvane
