#include "convert/vector_chain.hpp"

#include <algorithm>
#include <mutex>

#include "base/final_component.hpp"
#include "base/progress.hpp"
#include "convert/full_work_disk.hpp"
#include "convert/parallel_steps.hpp"
#include "engines/pick_error.hpp"
#include "inspect/vector_inspect.hpp"
#include "inspect/wkt_names.hpp"
#include "vector/tippecanoe_progress.hpp"
#include "vector/vector_layers.hpp"
#include "vector/vector_source.hpp"

namespace orvane {

namespace {

constexpr double kReadingShare = 0.3;

std::string quoted(const std::string& text) { return "\u201C" + text + "\u201D"; }

// The sentence refusing a chosen layer name that `layers` does not hold.
std::optional<std::string> unknown_layer(const ConvertRequest& request, const std::vector<VectorLayer>& layers) {
    if (!request.layers) return std::nullopt;
    for (const std::string& name : *request.layers) {
        if (std::ranges::none_of(layers, [&](const VectorLayer& l) { return l.name == name; })) {
            return quoted(file_name(request.inputPath)) + " has no vector layer " + quoted(name) + ".";
        }
    }
    return std::nullopt;
}

// The layers with geometries, narrowed to the request's choice; a chosen
// name the data does not hold is refused.
std::expected<std::vector<VectorLayer>, std::string> chosen_layers(const AppHandle& app,
                                                                   const ConvertRequest& request,
                                                                   const std::string& dataset,
                                                                   const std::string& extension) {
    auto summary = ogrinfo_summary(app, dataset, vector_read_options(request.inputPath, extension));
    if (!summary) return std::unexpected("ogrinfo failed: " + pick_error(summary.error(), ""));
    std::vector<VectorLayer> all = vector_layers(*summary);
    std::vector<VectorLayer> layers;
    for (VectorLayer& layer : all) {
        if (!layer.geometry_type.empty() && layer.geometry_type != "None") layers.push_back(layer);
    }
    if (auto unknown = unknown_layer(request, layers)) return std::unexpected(*unknown);
    if (request.layers) {
        std::erase_if(layers, [&](const VectorLayer& l) {
            return std::ranges::find(*request.layers, l.name) == request.layers->end();
        });
    }
    if (layers.empty()) return std::unexpected("no vector layer with geometries to convert");
    // GDAL's tools can be given such a layer only as the dataset's only one.
    for (const VectorLayer& layer : layers) {
        if (layer.name.starts_with('-') && all.size() > 1) {
            return std::unexpected(quoted(file_name(request.inputPath)) + "'s layer " + quoted(layer.name) +
                                   " begins with a hyphen, which GDAL's tools take for an option: rename the "
                                   "layer to convert it.");
        }
    }
    return layers;
}

bool in_wgs84(const VectorLayer& layer) { return epsg_from_wkt(layer.wkt) == 4326u; }

// The coordinate system the features are read in when the data names none.
std::string source_crs(const ConvertRequest& request, const std::string& extension,
                       const std::vector<VectorLayer>& layers) {
    if (request.assignCrs) return *request.assignCrs;
    const bool named = std::ranges::any_of(layers, [](const VectorLayer& l) { return !l.wkt.empty(); });
    if (!named && extension == "csv") return "EPSG:4326";
    return {};
}

// Progress events passed on only when they move the bar forward: a stage run
// again after it failed starts from its beginning.
class ForwardOnly final : public EventSink {
public:
    explicit ForwardOnly(EventSink& events) : events_(events) {}
    void deliver(std::string_view event, const nlohmann::ordered_json& payload) noexcept override {
        std::lock_guard lock(mutex_);
        if (auto it = payload.find("fraction"); it != payload.end() && it->is_number()) {
            if (it->get<double>() < reached_) return;
            reached_ = it->get<double>();
        }
        events_.deliver(event, payload);
    }

private:
    EventSink& events_;
    std::mutex mutex_;
    double reached_ = 0.0;
};

bool is_shapefile(const std::string& extension) { return extension == "shp" || extension == "zip"; }

// tippecanoe's top zoom when it is neither given nor guessed.
constexpr int kUnguessedMaxZoom = 14;

// The one tippecanoe run writing the archive from `inputs`. Features all at
// one place (a single point) leave tippecanoe nothing to guess the top zoom
// from: it stops, and is run again with its usual top zoom.
StepResult tile_layers(const AppHandle& app, EventSink& window, ConvertState& state, const ConvertRequest& request,
                       const OutputNames& names, const Envs& gdal_env, const std::vector<TileLayer>& inputs) {
    TileOptions options{request.minZoom, request.maxZoom, names.stem, path_text(names.work)};
    const auto tile = [&] {
        return run_step_forward({window, state, request.id}, gdal_bin(app, "tippecanoe"),
                                tippecanoe_args(inputs, path_text(names.staging), options), gdal_env,
                                "Tiling features", {kReadingShare, 1.0 - kReadingShare}, tippecanoe_progress);
    };
    StepResult tiled = tile();
    if (tiled || options.max_zoom || tiled.error().find("Can't guess maxzoom") == std::string::npos) return tiled;
    std::error_code ec;
    std::filesystem::remove(names.staging, ec);
    options.max_zoom = std::max(kUnguessedMaxZoom, request.minZoom.value_or(0));
    return tile();
}

}  // namespace

StepResult run_vector_chain(const AppHandle& app, EventSink& window, ConvertState& state,
                            const ConvertRequest& request, const OutputNames& names, const Envs& gdal_env,
                            std::string& note) {
    const std::string extension = lower_extension(request.inputPath);
    ForwardOnly events(window);
    // tippecanoe stops at a point without coordinates, which GDAL reads as an
    // empty geometry, and its FlatGeobuf reader crashes (SIGSEGV) on a
    // feature without geometry: then the features are read by GDAL (again),
    // into GeoJSON sequences, where both are null geometries tippecanoe skips.
    bool as_sequence = false;
    const auto refused_point = [&](const StepResult& tiled, bool read_flatgeobuf) {
        if (tiled || tiled.error().find("No space left on device") != std::string::npos) return false;
        const bool refused = tiled.error().find(": malformed point") != std::string::npos ||
                             (read_flatgeobuf && tiled.error().find("(SIGSEGV)") != std::string::npos);
        if (!refused) return false;
        std::error_code ec;
        std::filesystem::remove(names.staging, ec);
        return as_sequence = true;
    };
    // A GeoJSON sequence needs no summary first: GDAL would read the whole
    // file to learn what tippecanoe reads anyway.
    if (is_geojson_sequence(extension) && !request.assignCrs) {
        std::vector<VectorLayer> layers(1);
        layers.front().name = geojson_sequence_layer(request.inputPath);
        if (auto unknown = unknown_layer(request, layers)) return std::unexpected(*unknown);
        StepResult tiled = tile_layers(app, events, state, request, names, gdal_env,
                                       {{layers.front().name, engine_path_arg(request.inputPath)}});
        if (!refused_point(tiled, false)) return tiled;
    }
    const std::string dataset = vector_dataset(request.inputPath, extension);
    auto layers = chosen_layers(app, request, dataset, extension);
    if (!layers) return std::unexpected(layers.error());
    if (state.is_cancelled(request.id)) return std::unexpected("cancelled");

    const std::string crs = source_crs(request, extension, *layers);
    if (!as_sequence && layers->size() == 1 && tippecanoe_reads(extension) && crs.empty() &&
        in_wgs84(layers->front())) {
        StepResult tiled = tile_layers(app, events, state, request, names, gdal_env,
                                       {{layers->front().name, engine_path_arg(request.inputPath)}});
        if (!refused_point(tiled, extension == "fgb")) return tiled;
    }
    const auto read_and_tile = [&]() -> StepResult {
        std::vector<TileLayer> inputs;
        std::vector<ParallelStep> steps;
        for (std::size_t i = 0; i < layers->size(); ++i) {
            const VectorLayer& layer = (*layers)[i];
            const std::string stem = "layer" + std::to_string(i);
            const std::string file =
                path_text(names.work / (as_sequence ? stem + ".geojsons" : layer_file_name(stem, layer.geometry_type)));
            steps.push_back({gdal_bin(app, "ogr2ogr"), {},
                             static_cast<double>(std::max<std::uint64_t>(1, layer.feature_count.value_or(1)))});
            inputs.push_back({layer.name, file});
        }
        const auto read = [&](const std::vector<std::string>& options, EventSink& events) {
            for (std::size_t i = 0; i < steps.size(); ++i) {
                std::error_code ec;
                std::filesystem::remove(inputs[i].file, ec);
                steps[i].args = ogr2ogr_layer_args(dataset, options, inputs[i].name, inputs[i].file, crs);
            }
            return run_parallel_steps(events, state, request.id, steps, gdal_env, "Reading features", 0.0,
                                      kReadingShare, available_cpus());
        };
        std::vector<std::string> options = vector_read_options(request.inputPath, extension);
        note.clear();
        StepResult done = read(options, events);
        // A Shapefile whose text is not in the encoding its .cpg or .dbf
        // names (or that names none and is not UTF-8) can't be written as
        // FlatGeobuf, whose text is UTF-8: ogr2ogr stops at the first such
        // feature ("Unable to write feature …", then "… translation of layer
        // X"). It is read again as Latin-1, which takes every byte for a
        // character and so loses none; any other fault fails again.
        if (!done && is_shapefile(extension) && done.error().find("translation of layer") != std::string::npos) {
            options.insert(options.end(), {"-oo", "ENCODING=ISO-8859-1"});
            done = read(options, events);
            if (done) {
                note = quoted(file_name(request.inputPath)) +
                       "'s text was read as Latin-1 (ISO-8859-1): it isn't in the encoding the Shapefile names, "
                       "or it names none.";
            }
        }
        // ogr2ogr's FlatGeobuf and GeoJSONSeq writers stop on a full disk
        // without saying why.
        if (!done) return failure_in_work(done.error(), names.work, "the features");
        return tile_layers(app, events, state, request, names, gdal_env, inputs);
    };
    StepResult tiled = read_and_tile();
    const bool read_flatgeobuf = !as_sequence && std::ranges::any_of(*layers, [](const VectorLayer& l) {
        return fits_flatgeobuf(l.geometry_type);
    });
    if (refused_point(tiled, read_flatgeobuf)) tiled = read_and_tile();
    return tiled;
}

}  // namespace orvane
