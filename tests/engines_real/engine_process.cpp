#include "engine_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <set>
#include <stdexcept>

extern char** environ;

namespace orvane::engines_test {

namespace {

std::runtime_error system_failure(const std::string& what) {
    return std::runtime_error(what + ": " + std::strerror(errno));
}

// Our environment without the names `envs` sets, then `envs`.
std::vector<std::string> environment_with(const Envs& envs) {
    std::set<std::string> overridden;
    for (const auto& [name, value] : envs) overridden.insert(name);
    std::vector<std::string> out;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        std::string text = *entry;
        if (!overridden.contains(text.substr(0, text.find('=')))) out.push_back(std::move(text));
    }
    for (const auto& [name, value] : envs) out.push_back(name + "=" + value);
    return out;
}

std::vector<char*> c_strings(std::vector<std::string>& texts) {
    std::vector<char*> out;
    for (auto& text : texts) out.push_back(text.data());
    out.push_back(nullptr);
    return out;
}

class FileActions {
public:
    FileActions() { posix_spawn_file_actions_init(&actions_); }
    FileActions(const FileActions&) = delete;
    FileActions& operator=(const FileActions&) = delete;
    ~FileActions() { posix_spawn_file_actions_destroy(&actions_); }
    posix_spawn_file_actions_t* get() { return &actions_; }

private:
    posix_spawn_file_actions_t actions_;
};

pid_t spawn(const std::filesystem::path& program, const std::vector<std::string>& args,
            const Envs& envs, FileActions& actions) {
    std::vector<std::string> argv_texts{program.string()};
    argv_texts.insert(argv_texts.end(), args.begin(), args.end());
    std::vector<std::string> env_texts = environment_with(envs);
    std::vector<char*> argv = c_strings(argv_texts);
    std::vector<char*> envp = c_strings(env_texts);
    pid_t pid = -1;
    const int error = posix_spawn(&pid, program.c_str(), actions.get(), nullptr, argv.data(), envp.data());
    if (error != 0) {
        errno = error;
        throw system_failure("cannot start " + program.string());
    }
    return pid;
}

struct Pipe {
    int read = -1;
    int write = -1;
    Pipe() {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) throw system_failure("pipe");
        read = fds[0];
        write = fds[1];
    }
};

// Reads both pipes to their end, whichever has data first.
void drain(int out_fd, int err_fd, std::string& out, std::string& err) {
    pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
    std::string* sinks[2] = {&out, &err};
    int open_count = 2;
    char buffer[65536];
    while (open_count > 0) {
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            throw system_failure("poll");
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            const ssize_t got = ::read(fds[i].fd, buffer, sizeof buffer);
            if (got > 0) {
                sinks[i]->append(buffer, static_cast<size_t>(got));
            } else if (got == 0 || errno != EINTR) {
                fds[i].fd = -1;
                --open_count;
            }
        }
    }
}

int wait_for(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) throw system_failure("waitpid");
    }
    return status;
}

}  // namespace

bool Finished::ok() const { return WIFEXITED(status) && WEXITSTATUS(status) == 0; }

std::string Finished::describe() const {
    std::string how = WIFEXITED(status)     ? "exit status " + std::to_string(WEXITSTATUS(status))
                      : WIFSIGNALED(status) ? "signal " + std::to_string(WTERMSIG(status))
                                            : "wait status " + std::to_string(status);
    return how + "\n--- stdout:\n" + out.substr(0, 4000) + "\n--- stderr:\n" + err.substr(0, 4000);
}

Finished run_engine(const std::filesystem::path& program, const std::vector<std::string>& args,
                    const Envs& envs, const std::filesystem::path& cwd) {
    Pipe out;
    Pipe err;
    FileActions actions;
    posix_spawn_file_actions_addopen(actions.get(), 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(actions.get(), out.write, 1);
    posix_spawn_file_actions_adddup2(actions.get(), err.write, 2);
    if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(actions.get(), cwd.c_str());
    pid_t pid = -1;
    try {
        pid = spawn(program, args, envs, actions);
    } catch (...) {
        for (int fd : {out.read, out.write, err.read, err.write}) close(fd);
        throw;
    }
    close(out.write);
    close(err.write);
    Finished finished;
    try {
        drain(out.read, err.read, finished.out, finished.err);
    } catch (...) {
        kill(pid, SIGKILL);
        wait_for(pid);
        close(out.read);
        close(err.read);
        throw;
    }
    close(out.read);
    close(err.read);
    finished.status = wait_for(pid);
    return finished;
}

Started start_engine(const std::filesystem::path& program, const std::vector<std::string>& args,
                     const Envs& envs) {
    Pipe in;
    FileActions actions;
    posix_spawn_file_actions_adddup2(actions.get(), in.read, 0);
    posix_spawn_file_actions_addopen(actions.get(), 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(actions.get(), 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    try {
        pid = spawn(program, args, envs, actions);
    } catch (...) {
        close(in.read);
        close(in.write);
        throw;
    }
    close(in.read);
    return Started(pid, in.write);
}

Started::~Started() {
    if (!reaped_) {
        kill(pid_, SIGKILL);
        wait_for(pid_);
    }
    close(stdin_fd_);
}

int Started::wait() {
    const int status = wait_for(pid_);
    reaped_ = true;
    return status;
}

}  // namespace orvane::engines_test
