#pragma once
// Vector data to vector PMTiles: each chosen layer read by ogr2ogr into
// FlatGeobuf in WGS 84 in the work folder (several layers at once), then
// one tippecanoe run writing the archive with one vector layer per source
// layer, named after it. A single GeoJSON, GeoJSONSeq or FlatGeobuf layer
// already in WGS 84 goes to tippecanoe as it is.

#include "base/app_handle.hpp"
#include "base/event_sink.hpp"
#include "convert/output_names.hpp"
#include "convert/request.hpp"
#include "engines/convert_state.hpp"
#include "engines/engine_paths.hpp"
#include "engines/step_runner.hpp"

namespace orvane {

// `note`: what the user is told with the result, "" for nothing.
StepResult run_vector_chain(const AppHandle& app, EventSink& window, ConvertState& state,
                            const ConvertRequest& request, const OutputNames& names, const Envs& gdal_env,
                            std::string& note);

}  // namespace orvane
