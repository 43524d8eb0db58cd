#include "app/records.hpp"

#include <array>

namespace orvane {

namespace {

using Json = nlohmann::ordered_json;

enum class FieldType { string, boolean };

struct Field {
    std::string_view name;
    FieldType type;
};

// Field order is the positional order of the array form.
constexpr std::array<Field, 6> kRequestFields{{
    {"id", FieldType::string},
    {"inputPath", FieldType::string},
    {"kind", FieldType::string},
    {"outputFormat", FieldType::string},
    {"outputDir", FieldType::string},
    {"reproject", FieldType::boolean},
}};

// JSON type names as a reader of the message would say them.
std::string_view json_type_name(const Json& value) {
    switch (value.type()) {
        case Json::value_t::null: return "null";
        case Json::value_t::boolean: return "a boolean";
        case Json::value_t::string: return "a string";
        case Json::value_t::array: return "an array";
        case Json::value_t::object: return "an object";
        case Json::value_t::binary: return "binary data";
        case Json::value_t::discarded: return "nothing";
        default: return "a number";
    }
}

std::string_view expected_name(FieldType type) {
    return type == FieldType::string ? "a string" : "a boolean";
}

const std::string kExpectedShape = "expected an object or an array of 6 elements";

std::string type_mismatch(FieldType type, const Json& value) {
    return "expected " + std::string(expected_name(type)) + ", found " +
           std::string(json_type_name(value));
}

bool has_type(const Json& value, FieldType type) {
    return type == FieldType::string ? value.is_string() : value.is_boolean();
}

void assign(ConvertRequest& request, std::size_t index, const Json& value) {
    switch (index) {
        case 0: request.id = value.get<std::string>(); break;
        case 1: request.inputPath = value.get<std::string>(); break;
        case 2: request.kind = value.get<std::string>(); break;
        case 3: request.outputFormat = value.get<std::string>(); break;
        case 4: request.outputDir = value.get<std::string>(); break;
        default: request.reproject = value.get<bool>(); break;
    }
}

// Finds the argument `name` in the invoke arguments, or says it is missing.
std::expected<const Json*, std::string> find_arg(const Json& args, std::string_view command,
                                                 std::string_view name) {
    if (args.is_object()) {
        auto it = args.find(name);
        if (it != args.end()) return &*it;
    }
    return std::unexpected(
        invalid_args(name, command) + "missing argument `" + std::string(name) + "`");
}

std::expected<ConvertRequest, std::string> request_from_object(const Json& req,
                                                               std::string_view command) {
    ConvertRequest request;
    for (std::size_t i = 0; i < kRequestFields.size(); ++i) {
        const Field& field = kRequestFields[i];
        auto it = req.find(field.name);
        if (it == req.end()) {
            return std::unexpected(invalid_args("req", command) + "missing field `" +
                                   std::string(field.name) + "`");
        }
        if (!has_type(*it, field.type)) {
            return std::unexpected(invalid_args("req", command) + "invalid type for field `" +
                                   std::string(field.name) + "`: " +
                                   type_mismatch(field.type, *it));
        }
        assign(request, i, *it);
    }
    return request;
}

std::expected<ConvertRequest, std::string> request_from_array(const Json& req,
                                                              std::string_view command) {
    if (req.size() != kRequestFields.size()) {
        return std::unexpected(invalid_args("req", command) + "invalid length " +
                               std::to_string(req.size()) + ": " + kExpectedShape);
    }
    ConvertRequest request;
    for (std::size_t i = 0; i < kRequestFields.size(); ++i) {
        const Field& field = kRequestFields[i];
        if (!has_type(req[i], field.type)) {
            return std::unexpected(invalid_args("req", command) + "invalid type for field `" +
                                   std::string(field.name) + "` (element " + std::to_string(i) +
                                   "): " + type_mismatch(field.type, req[i]));
        }
        assign(request, i, req[i]);
    }
    return request;
}

}  // namespace

std::string invalid_args(std::string_view name, std::string_view command) {
    return "invalid args `" + std::string(name) + "` for command `" + std::string(command) + "`: ";
}

Json to_json(const ConvertResult& result) {
    Json j;
    j["outputPath"] = result.outputPath;
    j["outputBytes"] = result.outputBytes;
    return j;
}

std::expected<ConvertRequest, std::string> decode_convert_request(const Json& args,
                                                                  std::string_view command) {
    auto req = find_arg(args, command, "req");
    if (!req) return std::unexpected(req.error());
    if ((*req)->is_object()) return request_from_object(**req, command);
    if ((*req)->is_array()) return request_from_array(**req, command);
    return std::unexpected(invalid_args("req", command) + "invalid type: " + kExpectedShape +
                           ", found " + std::string(json_type_name(**req)));
}

std::expected<Json, std::string> request_args_from_text(std::string_view json_text) {
    try {
        return Json{{"req", Json::parse(json_text)}};
    } catch (const nlohmann::json::exception& e) {
        // parse_error for broken text, out_of_range for a number beyond a double.
        return std::unexpected(invalid_args("req", "convert_file") + "not valid JSON: " + e.what());
    }
}

std::expected<std::string, std::string> decode_string_arg(const Json& args, std::string_view command,
                                                          std::string_view name) {
    auto value = find_arg(args, command, name);
    if (!value) return std::unexpected(value.error());
    if (!(*value)->is_string()) {
        return std::unexpected(invalid_args(name, command) + "invalid type: expected a string, found " +
                               std::string(json_type_name(**value)));
    }
    return (*value)->get<std::string>();
}

}  // namespace orvane
