#include "convert/pyramid_args.hpp"

#include <algorithm>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "engines/gdalinfo_json.hpp"

namespace orvane {

namespace fs = std::filesystem;

std::string engine_number(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.17g", v);
    return text;
}

std::string engine_number(long long v) { return std::to_string(v); }

EngineArgs warp_to_vrt(const std::string& input, const fs::path& vrt, const EngineArgs& grid,
                       const std::optional<std::string>& source_crs, const WarpChoice& choice) {
    EngineArgs args{"-of", "VRT", "-t_srs", "EPSG:3857", "-r", choice.resampling};
    if (choice.white_fill) {
        args.insert(args.end(), {"-wo", "INIT_DEST=255", "-dstnodata", "None"});
    } else {
        args.push_back("-dstalpha");
    }
    if (source_crs) args.insert(args.end(), {"-s_srs", *source_crs});
    args.insert(args.end(), grid.begin(), grid.end());
    args.insert(args.end(), {"-overwrite", input, engine_path_arg(vrt.string())});
    return args;
}

namespace {

bool is_categorical(const nlohmann::json& info) {
    for (const auto& band : info.value("bands", nlohmann::json::array())) {
        if (band.contains("colorTable") || band.contains("categories")) return true;
    }
    return false;
}

// The MBTiles writer reads a colour index and an alpha band as grey and
// alpha: a raster with a colour table is given its colours first.
bool has_colour_table(const nlohmann::json& info) {
    const auto bands = info.value("bands", nlohmann::json::array());
    return !bands.empty() && bands.at(0).contains("colorTable");
}

// Lossless WebP tiles are rendered as PNG and re-encoded as they are packed.
std::string gdal_tile_format(const RasterTileOptions& tiles) {
    const std::string& format = tiles.format;
    if (format == "png" || tiles.lossless) return "PNG";
    if (format == "jpeg") return "JPEG";
    return "WEBP";
}

}  // namespace

std::expected<PyramidPlan, std::string> read_pyramid_plan(const AppHandle& app, const fs::path& vrt,
                                                          const Envs& env) {
    auto info = gdalinfo_json(app, engine_path_arg(vrt.string()), env);
    if (!info) return std::unexpected(info.error());
    try {
        const auto& j = *info;
        const auto& gt = j.at("geoTransform");
        MercatorGrid g{j.at("size").at(0).get<int>(), j.at("size").at(1).get<int>(),
                       gt.at(0).get<double>(), gt.at(3).get<double>(), gt.at(1).get<double>()};
        if (g.width > 0 && g.height > 0 && g.resolution > 0) {
            return PyramidPlan{g, is_categorical(j), has_colour_table(j)};
        }
    } catch (const nlohmann::json::exception&) {
    }
    return std::unexpected("the raster cannot be placed on the web map grid: its reprojection has no usable extent.");
}

MercatorGrid in_tiles_of(const MercatorGrid& g, int tile_size) {
    const int f = tile_size / kTileSize;
    if (f <= 1) return g;
    return {std::max(1, g.width / f), std::max(1, g.height / f), g.min_x, g.max_y, g.resolution * f};
}

MercatorBox grid_box(const MercatorGrid& g) {
    return {g.min_x, g.max_y - g.height * g.resolution, g.min_x + g.width * g.resolution, g.max_y};
}

WarpChoice warp_choice(const PyramidPlan& plan, const RasterTileOptions& tiles) {
    return {plan.categorical ? "nearest" : tiles.resampling, tiles.format == "jpeg"};
}

EngineArgs tile_grid_args(const TileRange& range, int tile_size) {
    const MercatorBox box = tile_box(range);
    const long long size = tile_size;
    return {"-te", engine_number(box.min_x), engine_number(box.min_y), engine_number(box.max_x),
            engine_number(box.max_y), "-ts", engine_number(range.columns() * size),
            engine_number(range.rows() * size), "-co", "BLOCKXSIZE=" + engine_number(size), "-co",
            "BLOCKYSIZE=" + engine_number(size)};
}

EngineArgs mbtiles_creation(const std::string& name, const RasterTileOptions& tiles) {
    EngineArgs args{"-of", "MBTiles", "-co", "TILE_FORMAT=" + gdal_tile_format(tiles),
                    "-co", "RESAMPLING=NEAREST", "-co", "BLOCKSIZE=" + std::to_string(tiles.tileSize),
                    "-co", "NAME=" + name, "-co", "DESCRIPTION=" + name};
    if (tiles.quality && tiles.format != "png") {
        args.insert(args.end(), {"-co", "QUALITY=" + std::to_string(*tiles.quality)});
    }
    return args;
}

}  // namespace orvane
