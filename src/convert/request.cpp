#include "convert/request.hpp"

namespace orvane {

nlohmann::ordered_json to_json(const ConvertResult& result) {
    nlohmann::ordered_json j;
    j["outputPath"] = result.outputPath;
    j["outputBytes"] = result.outputBytes;
    if (!result.note.empty()) j["note"] = result.note;
    return j;
}

}  // namespace orvane
