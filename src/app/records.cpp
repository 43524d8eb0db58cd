#include "app/records.hpp"

#include <array>
#include <charconv>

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

}  // namespace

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

namespace {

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

std::string field_error(std::string_view command, std::string_view field, std::string_view what) {
    return invalid_args("req", command) + std::string(what) + " for field `" + std::string(field) +
           "`: ";
}

// An optional zoom level: absent or null is nothing.
std::expected<std::optional<int>, std::string> optional_zoom(const Json& req, std::string_view name,
                                                             std::string_view command) {
    auto it = req.find(name);
    if (it == req.end() || it->is_null()) return std::nullopt;
    if (!it->is_number_integer()) {
        return std::unexpected(field_error(command, name, "invalid type") +
                               "expected an integer or null, found " +
                               std::string(json_type_name(*it)));
    }
    const auto value = it->get<long long>();
    if (value < 0 || value > kMaxRequestZoom) {
        return std::unexpected(field_error(command, name, "invalid value") + "expected 0 to " +
                               std::to_string(kMaxRequestZoom) + ", found " + std::to_string(value));
    }
    return static_cast<int>(value);
}

std::expected<std::optional<std::string>, std::string> optional_crs(const Json& req,
                                                                    std::string_view command) {
    auto it = req.find("assignCrs");
    if (it == req.end() || it->is_null()) return std::nullopt;
    if (!it->is_string()) {
        return std::unexpected(field_error(command, "assignCrs", "invalid type") +
                               "expected a string or null, found " +
                               std::string(json_type_name(*it)));
    }
    std::optional<std::string> crs = normalized_epsg(it->get<std::string>());
    if (!crs) {
        return std::unexpected(field_error(command, "assignCrs", "invalid value") +
                               "expected \"EPSG:\" and a code");
    }
    return crs;
}

// An optional list of layer names: absent or null is nothing.
std::expected<std::optional<std::vector<std::string>>, std::string> optional_layers(const Json& req,
                                                                                   std::string_view command) {
    auto it = req.find("layers");
    if (it == req.end() || it->is_null()) return std::nullopt;
    if (!it->is_array()) {
        return std::unexpected(field_error(command, "layers", "invalid type") +
                               "expected an array of strings or null, found " + std::string(json_type_name(*it)));
    }
    std::vector<std::string> names;
    for (const Json& name : *it) {
        if (!name.is_string()) {
            return std::unexpected(field_error(command, "layers", "invalid type") +
                                   "expected an array of strings, found an element of type " +
                                   std::string(json_type_name(name)));
        }
        names.push_back(name.get<std::string>());
    }
    return names;
}

// The optional "rasterTiles" object: {"format", "quality", "lossless",
// "tileSize", "resampling"}, each optional.
std::expected<RasterTileOptions, std::string> optional_raster_tiles(const Json& req, std::string_view command) {
    RasterTileOptions tiles;
    auto it = req.find("rasterTiles");
    if (it == req.end() || it->is_null()) return tiles;
    const std::string_view field = "rasterTiles";
    if (!it->is_object()) {
        return std::unexpected(field_error(command, field, "invalid type") + "expected an object or null, found " +
                               std::string(json_type_name(*it)));
    }
    const Json& o = *it;
    try {
        if (o.contains("format")) tiles.format = o.at("format").get<std::string>();
        if (o.contains("quality") && !o.at("quality").is_null()) tiles.quality = o.at("quality").get<int>();
        if (o.contains("lossless") && !o.at("lossless").is_null()) tiles.lossless = o.at("lossless").get<bool>();
        if (o.contains("tileSize")) tiles.tileSize = o.at("tileSize").get<int>();
        if (o.contains("resampling")) tiles.resampling = o.at("resampling").get<std::string>();
    } catch (const Json::exception&) {
        return std::unexpected(field_error(command, field, "invalid type") +
                               "expected \"format\" and \"resampling\" as strings, \"quality\" and \"tileSize\" as integers, "
                               "\"lossless\" as true or false");
    }
    if (const std::string fault = raster_tile_options_fault(tiles); !fault.empty()) {
        return std::unexpected(field_error(command, field, "invalid value") + fault);
    }
    return tiles;
}

// The optional "merge" object: {"name": text, "members": [paths]}.
std::expected<std::optional<MergeRequest>, std::string> optional_merge(const Json& req, std::string_view command) {
    auto it = req.find("merge");
    if (it == req.end() || it->is_null()) return std::nullopt;
    const std::string_view field = "merge";
    const auto wrong = [&] {
        return std::unexpected(field_error(command, field, "invalid type") +
                               "expected an object {\"name\": a string, \"members\": an array of strings} or null");
    };
    if (!it->is_object()) return wrong();
    auto name = it->find("name");
    auto members = it->find("members");
    if (name == it->end() || !name->is_string() || members == it->end() || !members->is_array()) return wrong();
    MergeRequest merge{name->get<std::string>(), {}};
    for (const Json& member : *members) {
        if (!member.is_string()) return wrong();
        merge.members.push_back(member.get<std::string>());
    }
    return merge;
}

std::expected<void, std::string> read_options(const Json& req, std::string_view command,
                                              ConvertRequest& request) {
    auto min = optional_zoom(req, "minZoom", command);
    if (!min) return std::unexpected(min.error());
    auto max = optional_zoom(req, "maxZoom", command);
    if (!max) return std::unexpected(max.error());
    if (*min && *max && **min > **max) {
        return std::unexpected(field_error(command, "minZoom", "invalid value") + "above `maxZoom`");
    }
    auto crs = optional_crs(req, command);
    if (!crs) return std::unexpected(crs.error());
    if (auto keep = req.find("keepBoth"); keep != req.end() && !keep->is_null()) {
        if (!keep->is_boolean()) {
            return std::unexpected(field_error(command, "keepBoth", "invalid type") + "expected a boolean or null, found " +
                                   std::string(json_type_name(*keep)));
        }
        request.keepBoth = keep->get<bool>();
    }
    request.minZoom = *min;
    request.maxZoom = *max;
    request.assignCrs = std::move(*crs);
    auto layers = optional_layers(req, command);
    if (!layers) return std::unexpected(layers.error());
    request.layers = std::move(*layers);
    auto tiles = optional_raster_tiles(req, command);
    if (!tiles) return std::unexpected(tiles.error());
    request.rasterTiles = *tiles;
    auto merge = optional_merge(req, command);
    if (!merge) return std::unexpected(merge.error());
    request.merge = std::move(*merge);
    if (auto aligned = req.find("webAligned"); aligned != req.end() && !aligned->is_null()) {
        if (!aligned->is_boolean()) {
            return std::unexpected(field_error(command, "webAligned", "invalid type") + "expected a boolean or null, found " +
                                   std::string(json_type_name(*aligned)));
        }
        request.webAligned = aligned->get<bool>();
    }
    return {};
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
    if (auto options = read_options(req, command, request); !options) {
        return std::unexpected(options.error());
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

std::optional<std::string> normalized_epsg(std::string_view text) {
    if (text.size() > 5 && (text.substr(0, 5) == "EPSG:" || text.substr(0, 5) == "epsg:")) {
        text.remove_prefix(5);
    }
    if (text.empty() || text.size() > 9 || text.front() == '0') return std::nullopt;
    unsigned long code = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), code);
    if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return "EPSG:" + std::to_string(code);
}

std::string invalid_args(std::string_view name, std::string_view command) {
    return "invalid args `" + std::string(name) + "` for command `" + std::string(command) + "`: ";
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

namespace orvane {

std::expected<std::uint64_t, std::string> decode_count_arg(const Json& args, std::string_view command,
                                                           std::string_view name) {
    auto value = find_arg(args, command, name);
    if (!value) return std::unexpected(value.error());
    const Json& count = **value;
    if (count.is_number_float()) {
        return std::unexpected(invalid_args(name, command) +
                               "invalid value: expected a whole number, found " + count.dump());
    }
    if (!count.is_number_integer()) {
        return std::unexpected(invalid_args(name, command) + "invalid type: expected a whole number, found " +
                               std::string(json_type_name(count)));
    }
    if (count.is_number_unsigned()) return count.get<std::uint64_t>();
    const auto signed_count = count.get<std::int64_t>();
    if (signed_count < 0) {
        return std::unexpected(invalid_args(name, command) + "invalid value: expected 0 or more, found " +
                               std::to_string(signed_count));
    }
    return static_cast<std::uint64_t>(signed_count);
}

std::expected<std::optional<std::string>, std::string> decode_crs_arg(const Json& args,
                                                                      std::string_view command,
                                                                      std::string_view name) {
    auto text = decode_optional_string_arg(args, command, name);
    if (!text || !*text) return text;
    std::optional<std::string> crs = normalized_epsg(**text);
    if (!crs) return std::unexpected(invalid_args(name, command) + "expected \"EPSG:\" and a code");
    return crs;
}

std::expected<std::optional<std::string>, std::string> decode_optional_string_arg(const Json& args,
                                                                                  std::string_view command,
                                                                                  std::string_view name) {
    if (!args.is_object()) return std::nullopt;
    auto it = args.find(name);
    if (it == args.end() || it->is_null()) return std::nullopt;
    if (!it->is_string()) {
        return std::unexpected(invalid_args(name, command) + "invalid type: expected a string or null, found " +
                               std::string(json_type_name(*it)));
    }
    return it->get<std::string>();
}

std::expected<bool, std::string> decode_flag_arg(const Json& args, std::string_view command,
                                                 std::string_view name) {
    if (!args.is_object()) return false;
    auto it = args.find(name);
    if (it == args.end() || it->is_null()) return false;
    if (!it->is_boolean()) {
        return std::unexpected(invalid_args(name, command) + "invalid type: expected a boolean or null, found " +
                               std::string(json_type_name(*it)));
    }
    return it->get<bool>();
}

}  // namespace orvane
