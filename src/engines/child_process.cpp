#include "engines/child_process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <set>
#include <string_view>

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

class SpawnSetup {
public:
    SpawnSetup() {
        ::posix_spawn_file_actions_init(&actions_);
        ::posix_spawnattr_init(&attributes_);
    }
    ~SpawnSetup() {
        ::posix_spawn_file_actions_destroy(&actions_);
        ::posix_spawnattr_destroy(&attributes_);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;

    // Engines start with no blocked signals and SIGPIPE at its default, even
    // when the application blocks or ignores them.
    int set_default_signals() {
        sigset_t none, defaults;
        sigemptyset(&none);
        sigemptyset(&defaults);
        sigaddset(&defaults, SIGPIPE);
        if (int e = ::posix_spawnattr_setsigmask(&attributes_, &none)) return e;
        if (int e = ::posix_spawnattr_setsigdefault(&attributes_, &defaults)) return e;
        return ::posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    }
    int dup_onto(int fd, int target) { return ::posix_spawn_file_actions_adddup2(&actions_, fd, target); }
    int open_null_stdin() {
        return ::posix_spawn_file_actions_addopen(&actions_, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    }
    int spawn(pid_t* pid, const char* path, char* const argv[], char* const envp[]) {
        return ::posix_spawn(pid, path, &actions_, &attributes_, argv, envp);
    }

private:
    posix_spawn_file_actions_t actions_;
    posix_spawnattr_t attributes_;
};

}  // namespace

std::string system_error_text(int error) {
    char buffer[256];
    return ::strerror_r(error, buffer, sizeof buffer);  // the GNU form answers the text
}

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

    SpawnSetup setup;
    if (int e = setup.set_default_signals()) return std::unexpected(e);
    if (int e = setup.dup_onto(out->second.get(), STDOUT_FILENO)) return std::unexpected(e);
    if (int e = setup.dup_onto(err->second.get(), STDERR_FILENO)) return std::unexpected(e);
    if (stdin_mode == ChildStdin::null) {
        if (int e = setup.open_null_stdin()) return std::unexpected(e);
    }
    pid_t pid = -1;
    if (int e = setup.spawn(&pid, program.c_str(), argv.data(), envp.data())) return std::unexpected(e);
    // The write ends close here, so the reads see end of file once the child
    // (and whatever it started) is done with them.
    return ChildProcess(pid, std::move(out->first), std::move(err->first));
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      stdout_(std::move(other.stdout_)),
      stderr_(std::move(other.stderr_)) {}

ChildProcess::~ChildProcess() {
    if (pid_ > 0) {
        kill();
        (void)wait();
    }
}

std::expected<int, int> ChildProcess::wait() {
    if (pid_ <= 0) return std::unexpected(ECHILD);
    int status = 0;
    pid_t result;
    do {
        result = ::waitpid(pid_, &status, 0);
    } while (result < 0 && errno == EINTR);
    const int error = errno;
    pid_ = -1;
    if (result < 0) return std::unexpected(error);
    return status;
}

void ChildProcess::kill() {
    if (pid_ > 0) ::kill(pid_, SIGKILL);
}

}  // namespace orvane
