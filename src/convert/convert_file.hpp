#pragma once
// convert_file: one ConvertRequest into one output file. Chooses the names,
// runs the pipeline, removes the temporary files and answers the output's
// path and size.
//
// A file already at the output path is never touched until the new output
// is complete: the last stage writes a staging file beside it, which is
// renamed over the output (atomically, same folder) only after success.
// After a failure or a cancellation the staging file is deleted and a
// previous output stays as it was.

#include <expected>
#include <string>

#include "app/app_handle.hpp"
#include "app/event_sink.hpp"
#include "app/records.hpp"
#include "engines/convert_state.hpp"

namespace orvane {

std::expected<ConvertResult, std::string> convert_file(const AppHandle& app, EventSink& window,
                                                       ConvertState& state,
                                                       const ConvertRequest& request);

}  // namespace orvane
