#include <optional>
#include <system_error>

#include "base/utf8.hpp"
#include "engines/child_process.hpp"
#include "engines/engine_stream.hpp"
#include "engines/pipe_reader.hpp"
#include "engines/step_process.hpp"
#include "engines/step_runner.hpp"

namespace orvane {

namespace {

// Reads a stream to its end; a read error ends it and keeps what was read.
std::string read_all(EngineStream& stream) {
    std::string text;
    char buffer[65536];
    for (;;) {
        const ssize_t n = stream.read(buffer, sizeof buffer);
        if (n <= 0) return text;
        text.append(buffer, static_cast<std::size_t>(n));
    }
}

struct Captured {
    std::string out;
    std::string err;
};

std::expected<Captured, std::string> capture(const std::filesystem::path& program,
                                             const std::vector<std::string>& args, const Envs& envs) {
    if (auto missing = missing_engine(program)) return std::unexpected(*missing);
    auto child = ChildProcess::spawn(program, args, envs, ChildStdin::null);
    if (!child) return std::unexpected(system_error_text(child.error()));

    // Standard error on a thread of its own, so that the child never blocks
    // on a full pipe whichever stream it writes.
    std::optional<PipeReader> err_reader;
    try {
        err_reader.emplace(EngineStream(child->take_stderr(), child->exit_watch()));
    } catch (const std::system_error& error) {
        return std::unexpected(system_error_text(error.code().value()));
    }
    EngineStream out_stream(child->take_stdout(), child->exit_watch());
    const std::string out = read_all(out_stream);
    out_stream.close();

    auto status = child->wait();
    const std::string err = err_reader->finish();
    if (!status) return std::unexpected("wait failed: " + system_error_text(status.error()));
    if (exited_cleanly(*status)) return Captured{utf8_lossy(out), utf8_lossy(err)};
    return std::unexpected(utf8_lossy(err));
}

}  // namespace

std::expected<std::string, std::string> run_capture(const std::filesystem::path& program,
                                                    const std::vector<std::string>& args,
                                                    const Envs& envs) {
    auto captured = capture(program, args, envs);
    if (!captured) return std::unexpected(captured.error());
    return std::move(captured->out);
}

std::expected<std::string, std::string> run_capture_both(const std::filesystem::path& program,
                                                         const std::vector<std::string>& args,
                                                         const Envs& envs) {
    auto captured = capture(program, args, envs);
    if (!captured) return std::unexpected(captured.error());
    return captured->out + captured->err;
}

}  // namespace orvane
