#pragma once
// convert_file: one ConvertRequest into one output file. Chooses the names,
// runs the pipeline in a private work folder and answers the output's path
// and size.
//
// Every temporary file lives in the conversion's work folder beside the
// output (WorkFolder), which goes whole on every path. A file already at the
// output path is never touched until the new output is complete: the last
// stage writes a staging file in the work folder, which is renamed over the
// output (atomically, same file system) only after success. After a failure
// or a cancellation a previous output stays as it was, and nothing outside
// the work folder has been written or deleted.
//
// A job whose id is marked cancelled when the call begins ends at once as
// "cancelled"; the run clears the mark however it ends. A caller that reuses
// an id clears a mark left from before (convert_file_command does, before
// the conversion's thread starts, so that a cancel sent while it starts is
// kept).

#include <expected>
#include <string>

#include "base/app_handle.hpp"
#include "base/event_sink.hpp"
#include "convert/request.hpp"
#include "engines/convert_state.hpp"

namespace orvane {

std::expected<ConvertResult, std::string> convert_file(const AppHandle& app, EventSink& events,
                                                       ConvertState& state,
                                                       const ConvertRequest& request);

}  // namespace orvane
