#include "engines/step_process.hpp"

namespace orvane {

std::optional<std::string> missing_engine(const std::filesystem::path& program) {
    std::error_code ec;
    if (std::filesystem::exists(program, ec)) return std::nullopt;
    return "engine not found: " + path_text(program);
}

std::expected<StepProcess, std::string> StepProcess::start(ConvertState& state, const std::string& id,
                                                           const std::filesystem::path& program,
                                                           const std::vector<std::string>& args,
                                                           const Envs& envs) {
    auto child = ChildProcess::spawn(program, args, envs, ChildStdin::inherit);
    if (!child) {
        return std::unexpected("failed to start " + path_text(program) + ": " +
                               system_error_text(child.error()));
    }
    state.register_running(id, child->pid());
    // A cancel_file that came between the start and the registration found
    // nothing to kill; the engine must not then run to its end.
    if (state.is_cancelled(id)) child->kill();
    return StepProcess(state, id, std::move(*child));
}

StepProcess::StepProcess(StepProcess&& other) noexcept
    : state_(other.state_),
      id_(std::move(other.id_)),
      child_(std::move(other.child_)),
      registered_(std::exchange(other.registered_, false)) {}

StepProcess::~StepProcess() {
    if (registered_) state_.remove_running(id_);
    // child_'s own destructor kills and reaps it if it was never waited for.
}

std::expected<int, std::string> StepProcess::unregister_and_wait() {
    registered_ = false;
    if (!state_.remove_running(id_)) {
        child_.kill();
        (void)child_.wait();
        return std::unexpected("cancelled");
    }
    auto status = child_.wait();
    if (!status) return std::unexpected("wait failed: " + system_error_text(status.error()));
    return *status;
}

std::string reader_failed(const std::filesystem::path& program, const std::system_error& error) {
    return "failed to start " + path_text(program) + ": " + system_error_text(error.code().value());
}

}  // namespace orvane
