#include "vector/vector_source.hpp"

#include <array>
#include <cctype>
#include <filesystem>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/final_component.hpp"
#include "engines/engine_paths.hpp"

namespace orvane {

namespace {

constexpr std::array<std::string_view, 6> kDirectlyRead = {"geojson", "json", "geojsonl", "geojsons",
                                                           "ndjson", "fgb"};

// -L in its JSON form ({"file": …, "layer": …}): the plain "name:file" form
// would split a layer name or path at its first colon.
std::string named_layer(const TileLayer& layer) {
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["file"] = layer.file;
    json["layer"] = layer.name;
    return json.dump();
}

// tippecanoe splits a file between its reading threads at line ends, which
// only a GeoJSON object (one JSON text over many lines) does not allow.
bool reads_in_parallel(const std::vector<TileLayer>& layers) {
    for (const TileLayer& layer : layers) {
        const std::string extension = lower_extension(layer.file);
        if (extension == "geojson" || extension == "json") return false;
    }
    return true;
}

}  // namespace

bool is_vector_extension(const std::string& extension) {
    for (std::string_view known : {"gpkg", "shp", "geojson", "geojsonl", "geojsons", "ndjson", "fgb", "kml",
                                   "kmz", "gpx", "csv", "pbf"}) {
        if (extension == known) return true;
    }
    return false;
}

std::string vector_dataset(const std::string& path, const std::string& extension) {
    if (extension == "zip") return "/vsizip/" + path;
    return path;
}

std::vector<std::string> vector_open_options(const std::string& extension, bool utf8_zip_names) {
    // An extract whose node ids do not increase (written by a tool that
    // does not sort them) is read with GDAL's general index.
    if (extension == "pbf") return {"--config", "OSM_USE_CUSTOM_INDEXING", "NO"};
    if (extension == "zip" && utf8_zip_names) return {"--config", "CPL_ZIP_ENCODING", "UTF-8"};
    if (extension != "csv") return {};
    return {"-oo", "GEOM_POSSIBLE_NAMES=WKT,geometry,geom,the_geom",
            "-oo", "X_POSSIBLE_NAMES=longitude,lon,long,lng,x",
            "-oo", "Y_POSSIBLE_NAMES=latitude,lat,y",
            "-oo", "KEEP_GEOM_COLUMNS=NO"};
}

bool tippecanoe_reads(const std::string& extension) {
    for (std::string_view known : kDirectlyRead) {
        if (extension == known) return true;
    }
    return false;
}

bool is_geojson_sequence(const std::string& extension) {
    return extension == "geojsonl" || extension == "geojsons" || extension == "ndjson";
}

std::string geojson_sequence_layer(const std::string& path) {
    return std::filesystem::path(path).stem().string();
}

bool fits_flatgeobuf(const std::string& geometry_type) {
    std::string type;
    for (char c : geometry_type) {
        if (c != ' ') type += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    if (type.find("collection") != std::string::npos) return false;
    for (std::string_view shape : {"point", "line", "polygon", "curve", "surface"}) {
        if (type.find(shape) != std::string::npos) return true;
    }
    return false;
}

std::string layer_file_name(const std::string& stem, const std::string& geometry_type) {
    return stem + (fits_flatgeobuf(geometry_type) ? ".fgb" : ".geojsons");
}

std::vector<std::string> ogr2ogr_layer_args(const std::string& dataset, const std::vector<std::string>& open_options,
                                            const std::string& layer, const std::string& output,
                                            const std::string& source_crs) {
    std::vector<std::string> args = open_options;
    if (output.ends_with(".fgb")) {
        args.insert(args.end(), {"-f", "FlatGeobuf", "-lco", "SPATIAL_INDEX=NO", "-nlt", "PROMOTE_TO_MULTI"});
    } else {
        args.insert(args.end(), {"-f", "GeoJSONSeq"});
    }
    args.insert(args.end(), {"-t_srs", "EPSG:4326"});
    if (!source_crs.empty()) args.insert(args.end(), {"-s_srs", source_crs});
    args.insert(args.end(), {"-nlt", "CONVERT_TO_LINEAR", "-dim", "XY", "-progress"});
    // GDAL's tools take any argument that begins with "-" for an option: such
    // a layer is the dataset's only one and goes unnamed.
    const bool nameable = !layer.starts_with('-');
    if (nameable) args.insert(args.end(), {"-nln", layer});
    args.insert(args.end(), {engine_path_arg(output), engine_path_arg(dataset)});
    if (nameable) args.push_back(layer);
    return args;
}

std::vector<std::string> tippecanoe_args(const std::vector<TileLayer>& layers, const std::string& output,
                                         const TileOptions& options) {
    std::vector<std::string> args = {"-o", engine_path_arg(output)};
    if (options.min_zoom) args.insert(args.end(), {"-Z", std::to_string(*options.min_zoom)});
    if (options.max_zoom) {
        args.insert(args.end(), {"-z", std::to_string(*options.max_zoom)});
    } else {
        args.push_back("-zg");
    }
    args.insert(args.end(), {"--drop-densest-as-needed", "--extend-zooms-if-still-dropping", "-n", options.name,
                             "-t", options.temp_dir});
    if (reads_in_parallel(layers)) args.push_back("-P");
    for (const TileLayer& layer : layers) args.insert(args.end(), {"-L", named_layer(layer)});
    return args;
}

}  // namespace orvane
