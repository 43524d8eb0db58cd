#pragma once
// Reading values out of an engine's JSON document, where a missing key and a
// value of another type both count as absent.

#include <initializer_list>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace orvane {

// The value under a chain of object keys, or nullptr when a step is missing
// or is not an object.
const nlohmann::json* json_at(const nlohmann::json& document,
                              std::initializer_list<std::string_view> keys);

// The string under the keys, or "" when absent or not a string.
std::string json_string_at(const nlohmann::json& document,
                           std::initializer_list<std::string_view> keys);

}  // namespace orvane
