#pragma once
// The layers of a vector dataset as `ogrinfo -json -so` summarises them:
// name, geometry type, feature count, extent and coordinate system.

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/app_handle.hpp"

namespace orvane {

struct VectorLayer {
    std::string name;
    std::string geometry_type;                 // "Polygon", "LineStringZM", "" for none
    std::optional<std::uint64_t> feature_count;  // nothing when only a full read would tell
    bool count_estimated = false;              // feature_count is an estimate from part of the file
    std::optional<std::array<double, 4>> extent;  // min x, min y, max x, max y in `wkt`
    std::string wkt;                           // the layer's coordinate system, "" for none
};

// The layers of ogrinfo's JSON summary, in its order; layers without a
// geometry field are kept (with an empty type) so that the count is the file's.
std::vector<VectorLayer> vector_layers(const nlohmann::json& summary);

// The summary of `dataset` (a path or a GDAL dataset name): the parsed JSON,
// or GDAL's own error text.
// `open_options` are "-oo" arguments (vector_source.hpp).
std::expected<nlohmann::json, std::string> ogrinfo_summary(const AppHandle& app, const std::string& dataset,
                                                           const std::vector<std::string>& open_options = {});

}  // namespace orvane
