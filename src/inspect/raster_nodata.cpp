#include "inspect/raster_nodata.hpp"

#include <array>
#include <cmath>
#include <utility>

namespace orvane {

namespace {

using Json = nlohmann::json;

const Json& bands_of(const Json& info) {
    static const Json kNone = Json::array();
    auto it = info.find("bands");
    return it != info.end() && it->is_array() ? *it : kNone;
}

std::string type_of(const Json& band) {
    auto it = band.find("type");
    return it != band.end() && it->is_string() ? it->get<std::string>() : "";
}

bool is_float_type(std::string_view type) { return type == "Float16" || type == "Float32" || type == "Float64"; }

// The band's smallest value: gdalinfo -mm's computed one, else the stored
// statistics'.
std::optional<double> band_minimum(const Json& band) {
    for (const char* key : {"computedMin", "minimum"}) {
        auto it = band.find(key);
        if (it != band.end() && it->is_number()) return it->get<double>();
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> lowest_integer_value(std::string_view type) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 7> kLowest{{
        {"Int8", "-128"},
        {"UInt16", "0"},
        {"Int16", "-32768"},
        {"UInt32", "0"},
        {"Int32", "-2147483648"},
        {"UInt64", "0"},
        {"Int64", "-9223372036854775808"},
    }};
    for (const auto& [name, value] : kLowest) {
        if (name == type) return std::string(value);
    }
    return std::nullopt;
}

bool declares_nodata(const Json& info) {
    for (const Json& band : bands_of(info)) {
        if (band.contains("noDataValue")) return true;
    }
    return false;
}

ReprojectionNodata reprojection_nodata(const Json& info) {
    const Json& bands = bands_of(info);
    if (bands.empty()) return {};
    const std::string type = type_of(bands.at(0));
    for (const Json& band : bands) {
        if (type_of(band) != type) return {};
    }
    if (is_float_type(type)) return {"nan"};
    const std::optional<std::string> lowest = lowest_integer_value(type);
    if (!lowest) return {};
    const double low = std::stod(*lowest);
    for (const Json& band : bands) {
        const std::optional<double> min = band_minimum(band);
        if (!min) return {std::nullopt, false};
        if (*min <= low) return {};
    }
    return {lowest};
}

std::string reprojection_nodata_note(const Json& info) {
    if (declares_nodata(info)) return {};
    const ReprojectionNodata choice = reprojection_nodata(info);
    const std::string where = "Reprojected, the area outside the data holds the nodata value ";
    if (choice.value) return where + (*choice.value == "nan" ? "NaN" : *choice.value) + ".";
    if (!choice.known_minimum) {
        const std::string lowest = lowest_integer_value(type_of(bands_of(info).at(0))).value_or("");
        return where + lowest + ", or an alpha band marks it if the data holds " + lowest + ".";
    }
    return {};
}

}  // namespace orvane
