#pragma once
// The nodata value a data raster without one is given when it is reprojected,
// so that the area outside its data holds nodata instead of gaining an alpha
// band: NaN for floating-point pixels, the lowest value of an integer type
// when no band holds it. Pictures (bands of bytes) keep their alpha band.

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace orvane {

// The lowest value of a GDAL integer type other than Byte, as text; nothing
// for Byte, floating-point, complex and unknown types.
std::optional<std::string> lowest_integer_value(std::string_view gdal_type);

// What a reprojection without a nodata value of its own would use, read from
// gdalinfo's reply (its bands' computed or stored minimum, when it has
// them): "nan", an integer, or nothing (an alpha band). `known_minimum` is
// false when an integer raster's minimum is not in the reply, so whether its
// lowest value occurs cannot be told yet.
struct ReprojectionNodata {
    std::optional<std::string> value;
    bool known_minimum = true;
};
ReprojectionNodata reprojection_nodata(const nlohmann::json& gdalinfo);

// Whether any band of the reply declares a nodata value.
bool declares_nodata(const nlohmann::json& gdalinfo);

// The card's sentence about it for a data raster without nodata, "" for
// the others.
std::string reprojection_nodata_note(const nlohmann::json& gdalinfo);

}  // namespace orvane
