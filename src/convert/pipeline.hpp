#pragma once
// run_pipeline: one conversion once its names are chosen. Picks the chain for
// the request, runs its stages in order and stops at the first error. The
// finished output is written at names.staging; convert_file moves it into
// place. A sentence about the input that the result carries (tiles left out,
// for instance) goes to `note` when one is given.

#include "base/app_handle.hpp"
#include "base/event_sink.hpp"
#include "convert/output_names.hpp"
#include "convert/request.hpp"
#include "engines/convert_state.hpp"
#include "engines/engine_paths.hpp"
#include "engines/step_runner.hpp"

namespace orvane {

StepResult run_pipeline(const AppHandle& app, EventSink& events, ConvertState& state,
                        const ConvertRequest& request, const OutputNames& names,
                        const Envs& gdal_env, std::string* note = nullptr);

}  // namespace orvane
