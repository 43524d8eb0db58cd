#pragma once
// The decoders of the three commands' arguments. A decoder either yields a
// complete record or one message naming the argument, the command and the
// field at fault.

#include <cstdint>
#include <expected>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "convert/request.hpp"

namespace orvane {

// Reads `req` out of the invoke arguments {"req": ...}. `req` is either an
// object with all six keys of the right JSON types (other keys are ignored)
// or an array of exactly six elements in field order. The object may also
// hold `minZoom` and `maxZoom` (integers 0 to 24, min not above max) and
// `assignCrs` ("EPSG:" and a number), each possibly null. Messages look like
//   invalid args `req` for command `convert_file`: missing field `reproject`
std::expected<ConvertRequest, std::string> decode_convert_request(
    const nlohmann::ordered_json& args, std::string_view command = "convert_file");

// The invoke arguments {"req": ...} of a request given as JSON text, as the
// command-line tool takes it. Text that does not parse, or holds a number
// too large for a double, is refused with
//   invalid args `req` for command `convert_file`: not valid JSON: ...
std::expected<nlohmann::ordered_json, std::string> request_args_from_text(std::string_view json_text);

// Reads the string argument `name` out of invoke arguments {name: "..."};
// used for inspect_path's `path` and cancel_file's `id`.
std::expected<std::string, std::string> decode_string_arg(const nlohmann::ordered_json& args,
                                                          std::string_view command,
                                                          std::string_view name);

// Reads the optional string argument `name` (absent or null is nothing);
// the dialogs' `title`, `defaultPath` and `kind`.
std::expected<std::optional<std::string>, std::string> decode_optional_string_arg(
    const nlohmann::ordered_json& args, std::string_view command, std::string_view name);

// Reads the optional true/false argument `name` (absent or null is false);
// dialog:open's `directory` and `multiple`.
std::expected<bool, std::string> decode_flag_arg(const nlohmann::ordered_json& args, std::string_view command,
                                                 std::string_view name);

// Reads the whole number `name` (0 or more) out of invoke arguments;
// read_range's `offset` and `length`.
std::expected<std::uint64_t, std::string> decode_count_arg(const nlohmann::ordered_json& args,
                                                           std::string_view command, std::string_view name);

// Reads the optional argument `name` ("EPSG:n", or absent or null) out of
// invoke arguments; inspect_path's `assignCrs`.
std::expected<std::optional<std::string>, std::string> decode_crs_arg(
    const nlohmann::ordered_json& args, std::string_view command, std::string_view name);

// "EPSG:n" for "n", "EPSG:n" or "epsg:n" with n a positive number of at most
// nine digits; nothing for anything else.
std::optional<std::string> normalized_epsg(std::string_view text);

// "a string", "a number", "null" ...: a JSON value's type as the messages say it.
std::string_view json_type_name(const nlohmann::ordered_json& value);

// The common prefix of every decoder message.
std::string invalid_args(std::string_view name, std::string_view command);

}  // namespace orvane
