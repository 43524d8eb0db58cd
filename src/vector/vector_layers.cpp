#include "vector/vector_layers.hpp"

#include "base/json_lookup.hpp"
#include "engines/engine_paths.hpp"
#include "engines/step_runner.hpp"

namespace orvane {

namespace {

std::optional<std::array<double, 4>> extent_of(const nlohmann::json& field) {
    const nlohmann::json* extent = json_at(field, {"extent"});
    if (extent == nullptr || !extent->is_array() || extent->size() != 4) return std::nullopt;
    std::array<double, 4> values{};
    for (std::size_t i = 0; i < 4; ++i) {
        if (!(*extent)[i].is_number()) return std::nullopt;
        values[i] = (*extent)[i].get<double>();
    }
    return values;
}

VectorLayer layer_of(const nlohmann::json& entry) {
    VectorLayer layer;
    layer.name = json_string_at(entry, {"name"});
    const nlohmann::json* count = json_at(entry, {"featureCount"});
    if (count != nullptr && count->is_number_integer() && count->get<std::int64_t>() >= 0) {
        layer.feature_count = count->get<std::uint64_t>();
    }
    const nlohmann::json* fields = json_at(entry, {"geometryFields"});
    if (fields != nullptr && fields->is_array() && !fields->empty()) {
        const nlohmann::json& field = (*fields)[0];
        layer.geometry_type = json_string_at(field, {"type"});
        layer.extent = extent_of(field);
        layer.wkt = json_string_at(field, {"coordinateSystem", "wkt"});
    }
    return layer;
}

}  // namespace

std::vector<VectorLayer> vector_layers(const nlohmann::json& summary) {
    std::vector<VectorLayer> layers;
    const nlohmann::json* entries = json_at(summary, {"layers"});
    if (entries == nullptr || !entries->is_array()) return layers;
    for (const nlohmann::json& entry : *entries) {
        if (entry.is_object()) layers.push_back(layer_of(entry));
    }
    return layers;
}

std::expected<nlohmann::json, std::string> ogrinfo_summary(const AppHandle& app, const std::string& dataset,
                                                           const std::vector<std::string>& open_options) {
    std::vector<std::string> args = {"-json", "-so", "-ro"};
    args.insert(args.end(), open_options.begin(), open_options.end());
    args.push_back(engine_path_arg(dataset));
    auto text = run_capture(gdal_bin(app, "ogrinfo"), args, gdal_envs(app));
    if (!text) return std::unexpected(text.error());
    try {
        return nlohmann::json::parse(*text);
    } catch (const nlohmann::json::exception& error) {
        return std::unexpected(std::string("ogrinfo answered something that is not JSON: ") + error.what());
    }
}

}  // namespace orvane
