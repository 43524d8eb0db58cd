#pragma once
// Several engine runs of one stage at once: each goes through run_step (so
// each is registered under the job's id, and cancel_file ends them all), a
// pool of workers takes them in order, and their percentages are combined
// into one progress bar for the stage that only moves forward.

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/event_sink.hpp"
#include "engines/convert_state.hpp"
#include "engines/engine_paths.hpp"
#include "engines/step_runner.hpp"

namespace orvane {

struct ParallelStep {
    std::filesystem::path program;
    std::vector<std::string> args;
    double weight = 1.0;  // its share of the stage's work
    // What follows the run on the same worker once it has succeeded (its
    // output taken in, say); a failure of it ends the stage as the run's would.
    std::function<StepResult()> then{};
};

// The processors this process may run on (at least 1).
int available_cpus();

// Runs the steps on up to `workers` at a time, emitting `stage` from `start`
// to start + span. The first failure ends the stage: no further step starts,
// the job's other engines are stopped, and that failure is the result
// ("cancelled" once the job is cancelled).
StepResult run_parallel_steps(EventSink& events, ConvertState& state, const std::string& id,
                              const std::vector<ParallelStep>& steps, const Envs& envs,
                              const std::string& stage, double start, double span, int workers);

}  // namespace orvane
