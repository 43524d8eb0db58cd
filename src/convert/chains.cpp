#include "convert/chains.hpp"

namespace orvane {

namespace {

using Args = std::vector<std::string>;

const Args kCogCreation{"-co", "COMPRESS=DEFLATE", "-co", "OVERVIEW_RESAMPLING=AVERAGE",
                        "-co", "NUM_THREADS=ALL_CPUS"};

Args concat(std::initializer_list<Args> parts) {
    Args all;
    for (const Args& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

EngineStage translate_to_mbtiles(const std::string& source, const std::string& mbtiles,
                                 std::string stage, double start, double span) {
    return {Engine::gdal_translate, {"-of", "MBTiles", "-co", "TILE_FORMAT=WEBP", source, mbtiles},
            std::move(stage), start, span};
}

EngineStage add_overviews(const std::string& mbtiles, double start, double span) {
    return {Engine::gdaladdo, {mbtiles}, "Building overviews", start, span};
}

// pmtiles keeps its temporary files in the work folder, so they go with it.
EngineStage pack_pmtiles(const StagePaths& p, const std::string& source, std::string stage,
                         double start, double span) {
    return {Engine::pmtiles, {"convert", "--tmpdir=" + p.work, source, p.target}, std::move(stage),
            start, span};
}

std::vector<EngineStage> raster_to_pmtiles(const StagePaths& p) {
    return {
        {Engine::gdalwarp,
         {"-t_srs", "EPSG:3857", "-r", "bilinear", "-of", "GTiff", "-overwrite", p.input,
          p.temp_raster},
         "Reprojecting to Web Mercator", 0.0, 0.45},
        translate_to_mbtiles(p.temp_raster, p.temp_mbtiles, "Rendering tile pyramid", 0.45, 0.25),
        add_overviews(p.temp_mbtiles, 0.7, 0.1),
        pack_pmtiles(p, p.temp_mbtiles, "Packing PMTiles", 0.8, 0.2),
    };
}

}  // namespace

std::optional<Chain> choose_chain(const ConvertRequest& request) {
    const std::string& format = request.outputFormat;
    const std::string& kind = request.kind;
    if (format == "pmtiles") {
        if (kind == "mbtiles") return Chain::repack;
        if (kind == "tpkx") return Chain::tpkx;
        if (kind == "tpk") return Chain::tpk;
        return Chain::raster_to_pmtiles;
    }
    if (format == "cog") return request.reproject ? Chain::reprojected_cog : Chain::cog;
    if (format == "3tz") {
        return kind == "las" || kind == "laz" ? Chain::point_cloud : Chain::tileset_packing;
    }
    return std::nullopt;
}

std::string unsupported_conversion(const ConvertRequest& request) {
    return "unsupported conversion: " + request.kind + " -> " + request.outputFormat;
}

std::vector<EngineStage> engine_stages(Chain chain, const StagePaths& p) {
    switch (chain) {
        case Chain::repack:
            return {pack_pmtiles(p, p.input, "Repacking to PMTiles", 0.0, 1.0)};
        case Chain::tpkx:
            return {
                translate_to_mbtiles(p.input, p.temp_mbtiles, "Reading Esri tile package (.tpkx)",
                                     0.0, 0.6),
                add_overviews(p.temp_mbtiles, 0.6, 0.15),
                pack_pmtiles(p, p.temp_mbtiles, "Packing PMTiles", 0.75, 0.25),
            };
        case Chain::tpk:
            return {pack_pmtiles(p, p.temp_mbtiles, "Packing PMTiles", 0.7, 0.3)};
        case Chain::raster_to_pmtiles:
            return raster_to_pmtiles(p);
        case Chain::cog:
            return {{Engine::gdal_translate,
                     concat({{"-of", "COG"}, kCogCreation, {p.input, p.target}}),
                     "Writing Cloud-Optimized GeoTIFF", 0.0, 1.0}};
        case Chain::reprojected_cog:
            return {{Engine::gdalwarp,
                     concat({{"-t_srs", "EPSG:3857", "-r", "bilinear", "-of", "COG"}, kCogCreation,
                             {"-overwrite", p.input, p.target}}),
                     "Reprojecting to Web Mercator + writing COG", 0.0, 1.0}};
        case Chain::point_cloud:
        case Chain::tileset_packing:
            return {};
    }
    return {};
}

bool ends_in_pmtiles(Chain chain) {
    return chain == Chain::repack || chain == Chain::tpkx || chain == Chain::tpk ||
           chain == Chain::raster_to_pmtiles;
}

bool uses_gdal_env(Engine engine) { return engine != Engine::pmtiles; }

}  // namespace orvane
