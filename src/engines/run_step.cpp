#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "app/progress.hpp"
#include "engines/output_tail.hpp"
#include "engines/pick_error.hpp"
#include "engines/pipe_reader.hpp"
#include "engines/progress_scan.hpp"
#include "engines/step_process.hpp"
#include "engines/step_runner.hpp"
#include "engines/utf8.hpp"

namespace orvane {

namespace {

constexpr std::size_t kStderrChunk = 4096;

// The program's file name when it is valid UTF-8 (such as "gdalwarp"), else "engine".
std::string engine_name(const std::filesystem::path& program) {
    const std::string name = program.filename().native();
    return !name.empty() && is_valid_utf8(name) ? name : "engine";
}

// Reads standard error chunk by chunk to its end: each chunk's largest
// percentage becomes one progress event, and the text goes to the tail.
void follow_stderr(int fd, EventSink& window, const std::string& id, const std::string& stage,
                   double start, double span, OutputTail& tail) {
    char chunk[kStderrChunk];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        const std::string text = utf8_lossy({chunk, static_cast<std::size_t>(n)});
        if (auto percent = max_percentage(text)) {
            emit(window, id, stage, start + (*percent / 100.0) * span);
        }
        tail.append(text);
    }
}

}  // namespace

StepResult run_step(EventSink& window, ConvertState& state, const std::string& id,
                    const std::filesystem::path& program, double start, double span,
                    const std::vector<std::string>& args, const Envs& envs,
                    const std::string& stage) {
    if (auto missing = missing_engine(program)) return std::unexpected(*missing);
    if (state.is_cancelled(id)) return std::unexpected("cancelled");

    emit(window, id, stage, start);
    auto step = StepProcess::start(state, id, program, args, envs);
    if (!step) return std::unexpected(step.error());
    UniqueFd stderr_pipe = step->child().take_stderr();

    std::optional<PipeReader> stdout_reader;
    try {
        stdout_reader.emplace(step->child().take_stdout());
    } catch (const std::system_error& error) {
        return std::unexpected(reader_failed(program, error));
    }

    OutputTail stderr_tail;
    follow_stderr(stderr_pipe.get(), window, id, stage, start, span, stderr_tail);
    stderr_pipe.reset();

    auto status = step->unregister_and_wait();
    if (!status) return std::unexpected(status.error());
    std::string stdout_bytes = stdout_reader->finish();
    if (!is_valid_utf8(stdout_bytes)) stdout_bytes.clear();

    if (state.is_cancelled(id)) return std::unexpected("cancelled");
    if (WIFEXITED(*status) && WEXITSTATUS(*status) == 0) {
        emit(window, id, stage, start + span);
        return {};
    }
    return std::unexpected(engine_name(program) + " failed: " +
                           pick_error(stderr_tail.text(), stdout_bytes));
}

}  // namespace orvane
