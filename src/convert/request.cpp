#include "convert/request.hpp"

namespace orvane {

nlohmann::ordered_json to_json(const ConvertResult& result) {
    nlohmann::ordered_json j;
    j["outputPath"] = result.outputPath;
    j["outputBytes"] = result.outputBytes;
    if (!result.note.empty()) j["note"] = result.note;
    return j;
}

std::string failure_text(const Failure& failure) {
    if (failure.detail.empty() || failure.detail == failure.message) return failure.message;
    return failure.message + "\n" + failure.detail;
}

Failure failure_of_text(std::string_view text) {
    const std::size_t end = text.find('\n');
    if (end == std::string_view::npos) return {std::string(text), {}};
    return {std::string(text.substr(0, end)), std::string(text.substr(end + 1))};
}

}  // namespace orvane
