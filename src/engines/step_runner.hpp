#pragma once
// The only ways engines are started: run_step (a conversion stage with
// progress read from standard error), run_step_lines (standard output handed
// over line by line) and run_capture (a short inspection command).
// Processes get an argument list, never a shell.

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/event_sink.hpp"
#include "engines/convert_state.hpp"
#include "engines/engine_paths.hpp"

namespace orvane {

using StepResult = std::expected<void, std::string>;

// Whose step it is: where its progress goes, the conversions' cancellation
// state and the conversion's id.
struct StepContext {
    EventSink& events;
    ConvertState& state;
    std::string id;
};

// The share of the conversion's progress a step fills: from `start` (0..1),
// `span` wide.
struct StepSpan {
    double start = 0.0;
    double span = 1.0;
};

// Every runner takes the same arguments in the same order: the context, the
// program and its arguments, its environment, the stage shown and the span.
StepResult run_step(const StepContext& step, const std::filesystem::path& program,
                    const std::vector<std::string>& args, const Envs& envs, const std::string& stage,
                    StepSpan part);

// The fraction (0..1) of its work an engine reports in a piece of its
// standard error, or nothing when the piece tells none.
using ChunkProgress = std::function<std::optional<double>(std::string_view text)>;

// run_step for an engine whose progress can go back (tippecanoe starts a
// zoom level again when it drops features): `scan` reads each piece, and
// the stage only ever moves forward.
StepResult run_step_forward(const StepContext& step, const std::filesystem::path& program,
                            const std::vector<std::string>& args, const Envs& envs, const std::string& stage,
                            StepSpan part, const ChunkProgress& scan);

// run_step for the pmtiles tool, which prints everything on its standard
// output: the percentages of its progress bar move the stage forward, and a
// failure's message comes from its text without bars and log prefixes. It
// gets no environment overrides.
StepResult run_pmtiles_step(const StepContext& step, const std::filesystem::path& program,
                            const std::vector<std::string>& args, const std::string& stage, StepSpan part);

// Turns one line of standard output into nothing, or a stage text and a
// fraction of this step.
using LineHandler =
    std::function<std::optional<std::pair<std::string, double>>(std::string_view line)>;

StepResult run_step_lines(const StepContext& step, const std::filesystem::path& program,
                          const std::vector<std::string>& args, const Envs& envs, const std::string& stage,
                          StepSpan part, const LineHandler& on_line);

// Standard output on exit status 0, otherwise the whole standard error.
std::expected<std::string, std::string> run_capture(const std::filesystem::path& program,
                                                    const std::vector<std::string>& args,
                                                    const Envs& envs);

// As run_capture, but on exit status 0 standard output followed by standard
// error: for an engine that answers on standard error (tippecanoe --version).
std::expected<std::string, std::string> run_capture_both(const std::filesystem::path& program,
                                                         const std::vector<std::string>& args,
                                                         const Envs& envs);

}  // namespace orvane
