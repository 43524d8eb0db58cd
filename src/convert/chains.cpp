#include "convert/chains.hpp"

#include "base/tile_grid.hpp"

namespace orvane {

namespace {

using Args = std::vector<std::string>;

const Args kCogCreation{"-co", "COMPRESS=DEFLATE", "-co", "OVERVIEW_RESAMPLING=AVERAGE",
                        "-co", "NUM_THREADS=ALL_CPUS"};

}  // namespace

const std::vector<std::string>& cog_creation_args() { return kCogCreation; }

namespace {

Args concat(std::initializer_list<Args> parts) {
    Args all;
    for (const Args& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// The coordinate system given to an input without one, as `option` takes it.
Args assigned(const StagePaths& p, const std::string& option) {
    if (p.source_crs.empty()) return {};
    return {option, p.source_crs};
}

// GDAL's own worker threads: the MBTiles writer encodes tiles on them.
const Envs kAllCpus{{"GDAL_NUM_THREADS", "ALL_CPUS"}};

// The warp's part of the reprojected COG's progress (measured: about two
// thirds of the time on a large raster).
constexpr double kWarpShare = 0.65;

}  // namespace

std::optional<Chain> choose_chain(const ConvertRequest& request) {
    const std::string& format = request.outputFormat;
    const std::string& kind = request.kind;
    if (format == "pmtiles") {
        if (kind == "mbtiles") return Chain::repack;
        if (kind == "tpkx") return Chain::tpkx;
        if (kind == "tpk") return Chain::tpk;
        if (kind == "vector") return Chain::vector;
        return Chain::raster_to_pmtiles;
    }
    if (format == "mbtiles" && (kind == "tpk" || kind == "tpkx")) return Chain::package_to_mbtiles;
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
        case Chain::tpkx:
        case Chain::tpk:
        case Chain::cog:
            return {{Engine::gdal_translate,
                     concat({{"-of", "COG"}, assigned(p, "-a_srs"), kCogCreation, {p.input, p.target}}),
                     "Writing Cloud-Optimized GeoTIFF", 0.0, 1.0}};
        case Chain::reprojected_cog:
            return reprojected_cog_stages(p, {});
        case Chain::package_to_mbtiles:
        case Chain::raster_to_pmtiles:
        case Chain::point_cloud:
        case Chain::tileset_packing:
        case Chain::vector:
            return {};
    }
    return {};
}

bool ends_in_pmtiles(Chain chain) {
    return chain == Chain::repack || chain == Chain::tpkx || chain == Chain::tpk ||
           chain == Chain::raster_to_pmtiles || chain == Chain::vector;
}

bool uses_gdal_env(Engine engine) { return engine != Engine::pmtiles; }

// The warper on every processor (its output is the same as with one thread)
// writes an uncompressed tiled GeoTIFF in the work folder, which the COG
// driver then turns into the output: the same two steps `gdalwarp -of COG`
// takes in one process, byte for byte the same file, in about a tenth less
// processor time (measured on an 8000 px raster). A larger warp
// buffer (1 GB instead of 64 MB) means fewer, larger chunks for the warper's
// threads; the COG driver's overviews use GDAL's threads.
std::vector<EngineStage> reprojected_cog_stages(const StagePaths& p, const RasterTraits& traits) {
    Args alpha;
    if (traits.given_nodata) {
        alpha = {"-dstnodata", *traits.given_nodata};
    } else if (!traits.has_nodata) {
        alpha = {"-dstalpha"};
    }
    const std::string stage = "Reprojecting to Web Mercator + writing COG";
    return {{Engine::gdalwarp,
             concat({assigned(p, "-s_srs"), {"-t_srs", "EPSG:3857", "-r", "bilinear", "-multi", "-wo",
                      "NUM_THREADS=ALL_CPUS", "-wm", "1024"},
                     alpha, {"-of", "GTiff", "-co", "TILED=YES", "-overwrite", p.input, p.temp_raster}}),
             stage, 0.0, kWarpShare, kAllCpus},
            {Engine::gdal_translate, concat({{"-of", "COG"}, kCogCreation, {p.temp_raster, p.target}}),
             stage, kWarpShare, 1.0 - kWarpShare, kAllCpus}};
}

}  // namespace orvane

namespace orvane {

std::vector<EngineStage> web_aligned_cog_stages(const StagePaths& p, const RasterTraits& traits) {
    Args nodata;
    if (traits.given_nodata) nodata = {"-a_nodata", *traits.given_nodata};
    return {{Engine::gdal_translate,
             concat({{"-of", "COG"}, assigned(p, "-a_srs"), nodata,
                     {"-co", "TILING_SCHEME=GoogleMapsCompatible", "-co", "ZOOM_LEVEL_STRATEGY=AUTO", "-co",
                      "WARP_RESAMPLING=BILINEAR"},
                     kCogCreation, {p.input, p.target}}),
             "Reprojecting to Web Mercator + writing COG", 0.0, 1.0, kAllCpus}};
}

}  // namespace orvane
