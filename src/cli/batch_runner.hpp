#pragma once
// Converts the planned inputs, up to `jobs` at once, each through the same
// convert_file as the window, showing them through a view. A signal cancels
// every running conversion and starts no new one.

#include <cstddef>
#include <vector>

#include "base/app_handle.hpp"
#include "cli/batch_plan.hpp"
#include "cli/batch_view.hpp"
#include "cli/signal_cancel.hpp"
#include "engines/convert_state.hpp"

namespace orvane::cli {

// One outcome per input, in the inputs' order.
std::vector<JobOutcome> run_batch(const AppHandle& app, const std::vector<PlannedInput>& inputs,
                                  std::size_t jobs, BatchView& view, ConvertState& state,
                                  SignalCancel& signals);

}  // namespace orvane::cli
