#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "engines/child_process.hpp"
#include "engines/step_process.hpp"
#include "engines/step_runner.hpp"
#include "engines/utf8.hpp"

namespace orvane {

namespace {

// Reads both pipes to their ends, whichever has data, so that a child never
// blocks on a full pipe. A read error ends that stream and keeps what was read.
void drain_both(UniqueFd& out_pipe, UniqueFd& err_pipe, std::string& out, std::string& err) {
    char buffer[65536];
    while (out_pipe || err_pipe) {
        pollfd fds[2] = {{out_pipe.get(), POLLIN, 0}, {err_pipe.get(), POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        UniqueFd* pipes[2] = {&out_pipe, &err_pipe};
        std::string* texts[2] = {&out, &err};
        for (int i = 0; i < 2; ++i) {
            if (!*pipes[i] || fds[i].revents == 0) continue;
            const ssize_t n = ::read(pipes[i]->get(), buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                pipes[i]->reset();
                continue;
            }
            texts[i]->append(buffer, static_cast<std::size_t>(n));
        }
    }
}

}  // namespace

std::expected<std::string, std::string> run_capture(const std::filesystem::path& program,
                                                    const std::vector<std::string>& args,
                                                    const Envs& envs) {
    if (auto missing = missing_engine(program)) return std::unexpected(*missing);
    auto child = ChildProcess::spawn(program, args, envs, ChildStdin::null);
    if (!child) return std::unexpected(system_error_text(child.error()));

    UniqueFd out_pipe = child->take_stdout();
    UniqueFd err_pipe = child->take_stderr();
    std::string out, err;
    drain_both(out_pipe, err_pipe, out, err);
    out_pipe.reset();
    err_pipe.reset();

    auto status = child->wait();
    if (!status) return std::unexpected("wait failed: " + system_error_text(status.error()));
    if (exited_cleanly(*status)) return utf8_lossy(out);
    return std::unexpected(utf8_lossy(err));
}

}  // namespace orvane
