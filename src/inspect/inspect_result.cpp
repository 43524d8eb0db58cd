#include "inspect/inspect_result.hpp"

#include <utility>

namespace orvane {

void PrintTo(const Validation& validation, std::ostream* os) {
    *os << "{" << validation.code << ", \"" << validation.message << "\"";
    if (!validation.detail.empty()) *os << ", detail \"" << validation.detail << "\"";
    *os << "}";
}

Validation ok() { return {"ok", "", ""}; }

Validation invalid(std::string code, std::string message) {
    return {std::move(code), std::move(message), ""};
}

nlohmann::ordered_json to_json(const Validation& validation) {
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["code"] = validation.code;
    json["message"] = validation.message;
    if (!validation.detail.empty()) json["detail"] = validation.detail;
    return json;
}

namespace {

nlohmann::ordered_json optional_number(const std::optional<std::uint32_t>& value) {
    return value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json(nullptr);
}

}  // namespace

nlohmann::ordered_json to_json(const InspectResult& result) {
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["kind"] = result.kind;
    json["validation"] = to_json(result.validation);
    json["nativeMaxZoom"] = optional_number(result.nativeMaxZoom);
    json["minZoomFloor"] = result.minZoomFloor;
    json["epsg"] = optional_number(result.epsg);
    json["crsName"] = result.crsName;
    json["outputs"] = result.outputs;
    json["sizeBytes"] = result.sizeBytes;
    json["dataRaster"] = result.dataRaster;
    json["bandSummary"] = result.bandSummary;
    json["detail"] = result.detail;
    json["note"] = result.note;
    json["layers"] = nlohmann::ordered_json::array();
    for (const LayerSummary& layer : result.layers) {
        nlohmann::ordered_json entry = nlohmann::ordered_json::object();
        entry["name"] = layer.name;
        entry["geometryType"] = layer.geometryType;
        entry["featureCount"] =
            layer.featureCount ? nlohmann::ordered_json(*layer.featureCount) : nlohmann::ordered_json(nullptr);
        entry["featureCountEstimated"] = layer.featureCountEstimated;
        json["layers"].push_back(std::move(entry));
    }
    json["rasterBytes"] = result.rasterBytes ? nlohmann::ordered_json(*result.rasterBytes) : nlohmann::ordered_json(nullptr);
    json["tileLevels"] = nlohmann::ordered_json::array();
    for (const TileLevel& level : result.tileLevels) {
        json["tileLevels"].push_back({{"zoom", level.zoom}, {"tiles", level.tiles}, {"bytes", level.bytes}});
    }
    json["assignedCrs"] = result.assignedCrs ? nlohmann::ordered_json(*result.assignedCrs) : nlohmann::ordered_json(nullptr);
    return json;
}

InspectResult result_of_kind(std::string kind, std::uint64_t size_bytes, Validation validation) {
    InspectResult result;
    result.kind = std::move(kind);
    result.sizeBytes = size_bytes;
    result.validation = std::move(validation);
    return result;
}

}  // namespace orvane
