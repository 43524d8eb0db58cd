#pragma once
// The chain table: which chain of stages turns a request into its output,
// and the engine stages of each chain with their arguments and slices of the
// overall progress.

#include <optional>
#include <string>
#include <vector>

#include "convert/request.hpp"
#include "engines/engine_paths.hpp"

namespace orvane {

enum class Chain {
    repack,             // MBTiles -> PMTiles
    tpkx,               // .tpkx through the in-process reader -> PMTiles
    tpk,                // .tpk through the in-process reader -> PMTiles
    package_to_mbtiles, // .tpk or .tpkx through the in-process reader -> MBTiles
    raster_to_pmtiles,  // any raster -> PMTiles
    cog,
    reprojected_cog,
    point_cloud,        // LAS/LAZ -> .3tz
    tileset_packing,    // 3D Tiles tileset -> .3tz
    vector,             // vector data -> vector PMTiles through tippecanoe
};

// The COG driver's creation options every COG chain writes with.
const std::vector<std::string>& cog_creation_args();

// First matching row of the table; nothing for an unsupported combination.
std::optional<Chain> choose_chain(const ConvertRequest& request);

// "unsupported conversion: KIND -> FORMAT"
std::string unsupported_conversion(const ConvertRequest& request);

enum class Engine { gdal_translate, gdalwarp, gdaladdo, pmtiles };

struct EngineStage {
    Engine engine;
    std::vector<std::string> args;
    std::string stage;
    double start = 0.0;
    double span = 0.0;
    Envs extra_env = {};  // on top of the engine's own environment
};

// The files a chain reads and writes, as the engines will be given them.
struct StagePaths {
    std::string input;
    std::string temp_raster;
    std::string temp_mbtiles;
    std::string target;  // where the last stage writes the finished output
    std::string work;    // the conversion's work folder, for engines' own temporary files
    std::string name;    // the name and description an MBTiles file is given
    std::string source_crs = {};  // "EPSG:n" given to an input without a CRS, or empty
};

// The engine stages of a chain, in order. For the tile-package chains that is
// their packing stage only; raster to PMTiles and the .3tz chains have none here
// (their stages run in-process or several at once).
std::vector<EngineStage> engine_stages(Chain chain, const StagePaths& paths);

// The chains whose last stage packs a PMTiles archive.
bool ends_in_pmtiles(Chain chain);

// The GDAL tools get the GDAL environment, pmtiles none.
bool uses_gdal_env(Engine engine);

// Whether a raster has a nodata value: a reprojected COG of one without
// gets an alpha band, so that the corners outside the image stay empty.
// Only the reprojected COG chain asks.
struct RasterTraits {
    bool has_nodata = false;
    // For a data raster without one: the nodata value its reprojection gives
    // the area outside its data ("nan" or an integer); nothing: an alpha band.
    std::optional<std::string> given_nodata{};
};
std::vector<EngineStage> reprojected_cog_stages(const StagePaths& paths, const RasterTraits& traits);
// The COG driver's own reprojection onto the web map's tile grid, at the zoom
// level nearest to the raster's resolution.
std::vector<EngineStage> web_aligned_cog_stages(const StagePaths& paths, const RasterTraits& traits);

}  // namespace orvane
