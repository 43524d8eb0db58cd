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

StepResult run_step(EventSink& window, ConvertState& state, const std::string& id,
                    const std::filesystem::path& program, double start, double span,
                    const std::vector<std::string>& args, const Envs& envs,
                    const std::string& stage);

// run_step for the pmtiles tool, which prints everything on its standard
// output: the percentages of its progress bar move the stage forward, and a
// failure's message comes from its text without bars and log prefixes. It
// gets no environment overrides.
StepResult run_pmtiles_step(EventSink& window, ConvertState& state, const std::string& id,
                            const std::filesystem::path& program, double start, double span,
                            const std::vector<std::string>& args, const std::string& stage);

// Turns one line of standard output into nothing, or a stage text and a
// fraction of this step.
using LineHandler =
    std::function<std::optional<std::pair<std::string, double>>(std::string_view line)>;

StepResult run_step_lines(EventSink& window, ConvertState& state, const std::string& id,
                          const std::filesystem::path& program,
                          const std::vector<std::string>& args, const Envs& envs,
                          const std::string& stage, double start, double end,
                          const LineHandler& on_line);

// Standard output on exit status 0, otherwise the whole standard error.
std::expected<std::string, std::string> run_capture(const std::filesystem::path& program,
                                                    const std::vector<std::string>& args,
                                                    const Envs& envs);

}  // namespace orvane
