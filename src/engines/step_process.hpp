#pragma once
// What run_step and run_step_lines share: the checks before an engine
// starts, its start and registration under the job's id in ConvertState,
// and its end (unregistration, then the wait).

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "engines/child_process.hpp"
#include "engines/convert_state.hpp"
#include "engines/engine_paths.hpp"

namespace orvane {

// "engine not found: ..." when nothing exists at the path.
std::optional<std::string> missing_engine(const std::filesystem::path& program);

class StepProcess {
public:
    // Starts the engine (standard input inherited) and registers it as the
    // job's running process. Fails with "failed to start <path>: <reason>".
    static std::expected<StepProcess, std::string> start(ConvertState& state, const std::string& id,
                                                         const std::filesystem::path& program,
                                                         const std::vector<std::string>& args,
                                                         const Envs& envs);

    StepProcess(StepProcess&& other) noexcept;
    StepProcess& operator=(StepProcess&&) = delete;
    // Still registered (an early return or exception): unregisters, then kills
    // and reaps. The entry always goes before the wait, so that cancel_file
    // can never signal a pid that has been reused.
    ~StepProcess();

    ChildProcess& child() { return child_; }

    // Unregisters, then waits. "cancelled" when the entry had vanished (the
    // child is then killed and reaped), "wait failed: <reason>" when waiting
    // fails; otherwise the wait status.
    std::expected<int, std::string> unregister_and_wait();

private:
    StepProcess(ConvertState& state, std::string id, ChildProcess child)
        : state_(state), id_(std::move(id)), child_(std::move(child)) {}

    ConvertState& state_;
    std::string id_;
    ChildProcess child_;
    bool registered_ = true;
};

// The message of a runner that could not start its reader thread.
std::string reader_failed(const std::filesystem::path& program, const std::system_error& error);

}  // namespace orvane
