#include "convert/request.hpp"

namespace orvane {

nlohmann::ordered_json to_json(const ConvertResult& result) {
    nlohmann::ordered_json j;
    j["outputPath"] = result.outputPath;
    j["outputBytes"] = result.outputBytes;
    if (!result.note.empty()) j["note"] = result.note;
    return j;
}

namespace {

// Equal but perhaps for the case of the first letter: a detail that says
// nothing the message does not.
bool same_text(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    if (a.empty()) return true;
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return lower(a[0]) == lower(b[0]) && a.substr(1) == b.substr(1);
}

}  // namespace

std::string failure_text(const Failure& failure) {
    if (failure.detail.empty() || same_text(failure.detail, failure.message)) return failure.message;
    return failure.message + "\n" + failure.detail;
}

Failure failure_of_text(std::string_view text) {
    const std::size_t end = text.find('\n');
    if (end == std::string_view::npos) return {std::string(text), {}};
    return {std::string(text.substr(0, end)), std::string(text.substr(end + 1))};
}

}  // namespace orvane
