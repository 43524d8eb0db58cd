#include "engines/step_process.hpp"

#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <system_error>

#include "base/progress.hpp"
#include "base/utf8.hpp"
#include "engines/child_process.hpp"
#include "engines/pipe_reader.hpp"

namespace orvane {

namespace {

// A started engine registered by its process group as one of its job's
// running engines.
class StepProcess {
public:
    // Starts the engine (standard input inherited) and registers its group
    // under the job's id. Fails with "failed to start <path>: <reason>".
    static std::expected<StepProcess, std::string> start(ConvertState& state, const std::string& id,
                                                         const std::filesystem::path& program,
                                                         const std::vector<std::string>& args,
                                                         const Envs& envs);

    StepProcess(StepProcess&& other) noexcept
        : state_(other.state_),
          id_(std::move(other.id_)),
          child_(std::move(other.child_)),
          registered_(std::exchange(other.registered_, false)) {}
    StepProcess& operator=(StepProcess&&) = delete;
    // Still registered (an early return or exception): unregisters, then the
    // child's own destructor kills and reaps it. The entry always goes before
    // the reaping, so that cancel_file can never signal a group id that has
    // been reused.
    ~StepProcess() {
        if (registered_) state_.remove_running(id_, child_.pid());
    }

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

std::expected<int, std::string> StepProcess::unregister_and_wait() {
    registered_ = false;
    if (!state_.remove_running(id_, child_.pid())) {
        child_.kill();
        (void)child_.wait();
        return std::unexpected("cancelled");
    }
    auto status = child_.wait();
    if (!status) return std::unexpected("wait failed: " + system_error_text(status.error()));
    return *status;
}

// The message of a runner that could not start its reader thread.
std::string reader_failed(const std::filesystem::path& program, const std::system_error& error) {
    return "failed to start " + path_text(program) + ": " + system_error_text(error.code().value());
}

}  // namespace

std::optional<std::string> missing_engine(const std::filesystem::path& program) {
    std::error_code ec;
    if (std::filesystem::exists(program, ec)) return std::nullopt;
    return "engine not found: " + path_text(program);
}

std::expected<EndedStep, std::string> run_engine_step(EventSink& events, ConvertState& state,
                                                      const std::string& id,
                                                      const std::filesystem::path& program,
                                                      const std::vector<std::string>& args,
                                                      const Envs& envs, const std::string& stage,
                                                      double start, FollowedStream followed,
                                                      const std::function<void(EngineStream&)>& follow) {
    if (auto missing = missing_engine(program)) return std::unexpected(*missing);
    if (state.is_cancelled(id)) return std::unexpected("cancelled");

    emit(events, id, stage, start);
    auto step = StepProcess::start(state, id, program, args, envs);
    if (!step) return std::unexpected(step.error());
    ChildProcess& child = step->child();
    const bool follows_stdout = followed == FollowedStream::standard_output;
    EngineStream followed_stream(follows_stdout ? child.take_stdout() : child.take_stderr(),
                                 child.exit_watch());

    std::optional<PipeReader> other_reader;
    try {
        other_reader.emplace(EngineStream(follows_stdout ? child.take_stderr() : child.take_stdout(),
                                          child.exit_watch()));
    } catch (const std::system_error& error) {
        return std::unexpected(reader_failed(program, error));
    }

    follow(followed_stream);
    followed_stream.close();

    auto status = step->unregister_and_wait();
    if (!status) return std::unexpected(status.error());
    std::string other_text = other_reader->finish();
    if (!is_valid_utf8(other_text)) other_text.clear();

    if (state.is_cancelled(id)) return std::unexpected("cancelled");
    return EndedStep{*status, std::move(other_text)};
}

bool exited_cleanly(int status) { return WIFEXITED(status) && WEXITSTATUS(status) == 0; }

std::string system_note(std::string_view whole, std::string_view picked) {
    // strerror's texts, as the engines print them after a file operation.
    static constexpr std::string_view kTexts[] = {"No space left on device", "Disk quota exceeded",
                                                  "Read-only file system", "Cannot allocate memory",
                                                  "Permission denied"};
    auto has = [](std::string_view text, std::string_view phrase) {
        return std::search(text.begin(), text.end(), phrase.begin(), phrase.end(), [](char a, char b) {
                   return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
               }) != text.end();
    };
    for (std::string_view text : kTexts) {
        if (has(whole, text) && !has(picked, text)) return " (" + std::string(text) + ")";
    }
    return {};
}

std::string ending_note(int status) {
    if (!WIFSIGNALED(status)) return {};
    const int signal = WTERMSIG(status);
    const char* name = ::sigabbrev_np(signal);
    return " (killed by signal " + std::to_string(signal) + " (" + (name ? "SIG" + std::string(name) : std::string("unknown")) + "))";
}

}  // namespace orvane
