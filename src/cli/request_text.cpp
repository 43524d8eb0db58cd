#include "cli/request_text.hpp"

#include <iostream>
#include <iterator>

namespace orvane::cli {

namespace {

using Json = nlohmann::ordered_json;

std::string decoder_words(const std::string& message) {
    const std::string internal = invalid_args("req", "convert_file");
    const std::string words = message.starts_with(internal) ? message.substr(internal.size()) : message;
    return "invalid request: " + words;
}

}  // namespace

std::string without_exception_id(std::string_view what) {
    if (what.starts_with("[json.exception.")) {
        const auto end = what.find("] ");
        if (end != std::string_view::npos) what.remove_prefix(end + 2);
    }
    return std::string(what);
}

std::string not_json(const nlohmann::json::exception& e) {
    return "the request is not valid JSON: " + without_exception_id(e.what());
}

std::optional<std::string> why_not_a_request(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos || (text[first] != '{' && text[first] != '[')) return std::nullopt;
    if (text.find('"') == std::string::npos) return std::nullopt;
    try {
        (void)Json::parse(text);
    } catch (const nlohmann::json::exception& e) {
        return without_exception_id(e.what());
    }
    return std::nullopt;
}

std::expected<DecodedRequest, std::string> read_request(const std::string& text) {
    const std::string json_text =
        text == "-" ? std::string(std::istreambuf_iterator<char>(std::cin), {}) : text;
    DecodedRequest decoded;
    try {
        decoded.args = Json{{"req", Json::parse(json_text)}};
    } catch (const nlohmann::json::exception& e) {
        // parse_error for broken text, out_of_range for a number beyond a double.
        return std::unexpected(not_json(e));
    }
    auto request = decode_convert_request(decoded.args, "convert_file");
    if (!request) return std::unexpected(decoder_words(request.error()));
    decoded.request = std::move(*request);
    return decoded;
}

}  // namespace orvane::cli
