#pragma once
// The chain table: which chain of stages turns a request into its output,
// and the engine stages of each chain with their arguments and slices of the
// overall progress.

#include <optional>
#include <string>
#include <vector>

#include "app/records.hpp"

namespace orvane {

enum class Chain {
    repack,             // MBTiles -> PMTiles
    tpkx,               // .tpkx through GDAL -> PMTiles
    tpk,                // .tpk through the in-process reader -> PMTiles
    raster_to_pmtiles,  // any raster -> PMTiles
    cog,
    reprojected_cog,
    point_cloud,        // LAS/LAZ -> .3tz
    tileset_packing,    // 3D Tiles tileset -> .3tz
};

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
};

// The files a chain reads and writes, as the engines will be given them.
struct StagePaths {
    std::string input;
    std::string temp_raster;
    std::string temp_mbtiles;
    std::string target;  // where the last stage writes the finished output
    std::string work;    // the conversion's work folder, for engines' own temporary files
};

// The engine stages of a chain, in order. For the .tpk chain that is its
// packing stage only; the .3tz chains have none.
std::vector<EngineStage> engine_stages(Chain chain, const StagePaths& paths);

// The chains whose last stage is pmtiles convert.
bool ends_in_pmtiles(Chain chain);

// The GDAL tools get the GDAL environment, pmtiles none.
bool uses_gdal_env(Engine engine);

}  // namespace orvane
