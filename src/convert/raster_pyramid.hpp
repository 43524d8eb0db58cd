#pragma once
// Raster to PMTiles: the raster is reprojected on the fly through gdalwarp's
// virtual rasters (no full-size intermediate file), its highest zoom level is
// rendered in tile-aligned parts by engine runs side by side, the overview
// levels are rendered the same way from those tiles (averaged, or the
// nearest pixel for a raster of categories or colour table entries) from a
// mosaic of the highest level's parts, and every part goes into the PMTiles
// archive as soon as it is rendered.

#include <filesystem>
#include <optional>
#include <string>

#include "base/app_handle.hpp"
#include "base/event_sink.hpp"
#include "engines/convert_state.hpp"
#include "engines/engine_paths.hpp"
#include "engines/step_runner.hpp"
#include "convert/raster_tile_options.hpp"

namespace orvane {

struct PyramidFiles {
    std::string input;                // as the engines are given it
    std::string name;                 // the tileset's name and description
    std::filesystem::path work;       // folder for the parts, removed afterwards
    std::string target;               // the PMTiles file, as pmtiles is given it
};

// What the request asks of the pyramid: its lowest and highest zoom levels
// (nothing: the raster's own) and the coordinate system the raster is read in
// when it has none of its own, and how its tiles are made.
struct PyramidOptions {
    std::optional<int> min_zoom;
    std::optional<int> max_zoom;
    std::optional<std::string> source_crs;
    RasterTileOptions tiles{};
    // Overview levels from the nearest pixel whatever the raster: the
    // pyramid as it was made before averaging, for the benchmark's baseline.
    bool nearest_overviews = false;
};

// `workers`: engine runs at once, 0 for one per available processor;
// `parts`: how many parts each stage is cut into, 0 for twice the workers.
StepResult run_raster_pyramid(const AppHandle& app, EventSink& events, ConvertState& state,
                              const std::string& id, const PyramidFiles& files,
                              const Envs& gdal_env, int workers = 0, int parts = 0,
                              const PyramidOptions& options = {});

}  // namespace orvane
