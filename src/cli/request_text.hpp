#pragma once
// The request form of convert as a person reads its refusals: the decoder's
// own words about the request, without the names of the command and its
// argument that the window's bridge uses, and without the JSON reader's
// exception ids.

#include <expected>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "app/records.hpp"

namespace orvane::cli {

struct DecodedRequest {
    nlohmann::ordered_json args;  // {"req": ...}, as the command table takes them
    ConvertRequest request;
};

// `text` is the request itself, or "-" for standard input.
std::expected<DecodedRequest, std::string> read_request(const std::string& text);

// For a path that does not exist but looks like JSON text (starts with "{"
// or "[" and holds a '"'): the JSON reader's words on why it is not a
// request either; nothing when it does not look so or is valid JSON.
std::optional<std::string> why_not_a_request(const std::string& text);

// "[json.exception.parse_error.101] parse error at ..." without the id in brackets.
std::string without_exception_id(std::string_view what);

}  // namespace orvane::cli
