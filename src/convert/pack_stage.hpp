#pragma once
// The stage that packs an MBTiles file into the PMTiles archive with our own
// writer, as the last stage of every chain that ends in PMTiles: its text
// runs from `start` to `start + span`, steadily through reading and writing.

#include <filesystem>
#include <optional>
#include <string>

#include "base/event_sink.hpp"
#include "base/tile_grid.hpp"
#include "engines/convert_state.hpp"
#include "engines/step_runner.hpp"

namespace orvane {

struct PackStage {
    std::string text;
    double start = 0.0, span = 1.0;
};

// `source` is the user's input, as messages name it.
StepResult pack_pmtiles_stage(EventSink& events, ConvertState& state, const std::string& id,
                              const std::filesystem::path& mbtiles, const std::string& source,
                              const std::filesystem::path& target,
                              const std::filesystem::path& work, const std::optional<ZoomSpan>& keep,
                              const PackStage& stage);

}  // namespace orvane
