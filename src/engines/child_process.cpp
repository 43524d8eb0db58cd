#include "engines/child_process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <set>
#include <string_view>

#include "engines/engine_groups.hpp"
#include "engines/engine_spawn.hpp"

extern char** environ;

namespace orvane {

namespace {

// A pipe whose ends are close-on-exec, so that children started by other
// threads never inherit them, and whose ends are above the standard streams
// so that the child's dup2 onto 1 and 2 always moves them.
std::expected<std::pair<UniqueFd, UniqueFd>, int> make_pipe() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return std::unexpected(errno);
    UniqueFd ends[2] = {UniqueFd(fds[0]), UniqueFd(fds[1])};
    for (auto& end : ends) {
        if (end.get() > STDERR_FILENO) continue;
        int moved = ::fcntl(end.get(), F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
        if (moved < 0) return std::unexpected(errno);
        end.reset(moved);
    }
    return std::pair{std::move(ends[0]), std::move(ends[1])};
}

std::string_view variable_name(std::string_view entry) {
    return entry.substr(0, entry.find('='));
}

std::vector<char*> pointers_to(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    pointers.reserve(strings.size() + 1);
    for (auto& s : strings) pointers.push_back(s.data());
    pointers.push_back(nullptr);
    return pointers;
}

}  // namespace

std::vector<std::string> child_environment(char** base, const Envs& envs) {
    std::set<std::string_view> overridden;
    for (const auto& [name, value] : envs) overridden.insert(name);
    std::vector<std::string> entries;
    for (char** entry = base; entry != nullptr && *entry != nullptr; ++entry) {
        if (!overridden.contains(variable_name(*entry))) entries.emplace_back(*entry);
    }
    for (std::size_t i = 0; i < envs.size(); ++i) {
        bool set_again_later = false;
        for (std::size_t j = i + 1; j < envs.size() && !set_again_later; ++j) {
            set_again_later = envs[j].first == envs[i].first;
        }
        if (!set_again_later) entries.push_back(envs[i].first + "=" + envs[i].second);
    }
    return entries;
}

namespace {

bool contains_nul(const std::vector<std::string>& texts) {
    for (const auto& text : texts) {
        if (text.find('\0') != std::string::npos) return true;
    }
    return false;
}

bool contains_nul(const Envs& envs) {
    for (const auto& [name, value] : envs) {
        if (name.find('\0') != std::string::npos || value.find('\0') != std::string::npos) return true;
    }
    return false;
}

}  // namespace

std::expected<ChildProcess, int> ChildProcess::spawn(const std::filesystem::path& program,
                                                     const std::vector<std::string>& args,
                                                     const Envs& envs, ChildStdin stdin_mode) {
    // A NUL inside an argument would silently cut it short, so that the engine
    // reads another path than the one it was given: refuse to start instead.
    if (contains_nul(args) || contains_nul(envs)) return std::unexpected(EINVAL);

    auto out = make_pipe();
    if (!out) return std::unexpected(out.error());
    auto err = make_pipe();
    if (!err) return std::unexpected(err.error());

    std::vector<std::string> argv_strings;
    argv_strings.reserve(args.size() + 1);
    argv_strings.push_back(program.native());
    argv_strings.insert(argv_strings.end(), args.begin(), args.end());
    std::vector<std::string> env_strings = child_environment(environ, envs);
    std::vector<char*> argv = pointers_to(argv_strings);
    std::vector<char*> envp = pointers_to(env_strings);

    auto pid = spawn_engine_process({.program = program.c_str(),
                                     .argv = argv.data(),
                                     .envp = envp.data(),
                                     .stdout_fd = out->second.get(),
                                     .stderr_fd = err->second.get(),
                                     .null_stdin = stdin_mode == ChildStdin::null});
    if (!pid) return std::unexpected(pid.error());
    // Past the way out of the process: this engine must not stay.
    if (!add_engine_group(*pid)) ::kill(-*pid, SIGKILL);
    // The child is ours and not yet reaped, so its id cannot name another
    // process here. Without a pidfd the streams are read to their ends.
    UniqueFd exit(static_cast<int>(::syscall(SYS_pidfd_open, *pid, 0)));
    // The write ends close here, so the reads see end of file once the child
    // (and whatever it started) is done with them.
    return ChildProcess(*pid, std::move(out->first), std::move(err->first), std::move(exit));
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      stdout_(std::move(other.stdout_)),
      stderr_(std::move(other.stderr_)),
      exit_(std::move(other.exit_)) {}

ChildProcess::~ChildProcess() {
    if (pid_ > 0) {
        kill();
        (void)wait();
    }
}

UniqueFd ChildProcess::exit_watch() const {
    if (!exit_) return {};
    return UniqueFd(::fcntl(exit_.get(), F_DUPFD_CLOEXEC, STDERR_FILENO + 1));
}

std::expected<int, int> ChildProcess::wait() {
    if (pid_ <= 0) return std::unexpected(ECHILD);
    const pid_t pid = std::exchange(pid_, -1);
    exit_.reset();
    siginfo_t info{};
    int exited;
    do {
        exited = ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT);
    } while (exited < 0 && errno == EINTR);
    if (exited < 0) {
        const int error = errno;
        // Reaped by someone else (SIGCHLD ignored): the group id may already
        // be another's, so it is not signalled.
        remove_engine_group(pid);
        return std::unexpected(error);
    }
    // The exited engine still holds its id, so the group is still its own:
    // what it left running goes now, on every path.
    ::kill(-pid, SIGKILL);
    remove_engine_group(pid);
    int status = 0;
    pid_t reaped;
    do {
        reaped = ::waitpid(pid, &status, 0);
    } while (reaped < 0 && errno == EINTR);
    if (reaped < 0) return std::unexpected(errno);
    return status;
}

void ChildProcess::kill() {
    if (pid_ > 0) ::kill(-pid_, SIGKILL);
}

}  // namespace orvane
