#pragma once
// The readers that are not ours, run on an archive: the bundled pmtiles tool
// (verify), the PyPI reader (every tile) and the npm reader (named tiles).

#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

namespace orvane::testing {

struct Ran {
    int status = -1;
    std::string output;  // standard output and error together
};

inline Ran run_program(const std::vector<std::string>& argv) {
    int pipe_fds[2];
    if (::pipe(pipe_fds) != 0) throw std::runtime_error("pipe failed");
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(pipe_fds[1], 1);
        ::dup2(pipe_fds[1], 2);
        ::close(pipe_fds[0]);
        ::close(pipe_fds[1]);
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    ::close(pipe_fds[1]);
    Ran ran;
    std::array<char, 65536> buffer;
    for (ssize_t got; (got = ::read(pipe_fds[0], buffer.data(), buffer.size())) != 0;) {
        if (got < 0) {
            if (errno == EINTR) continue;
            break;
        }
        ran.output.append(buffer.data(), static_cast<std::size_t>(got));
    }
    ::close(pipe_fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ran.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return ran;
}

inline std::filesystem::path pmtiles_tool() { return std::filesystem::path(ORVANE_RESOURCES) / "binaries/pmtiles"; }

inline Ran pmtiles_verify(const std::filesystem::path& archive) {
    return run_program({pmtiles_tool().string(), "verify", archive.string()});
}

inline Ran pmtiles_show(const std::filesystem::path& archive) {
    return run_program({pmtiles_tool().string(), "show", archive.string()});
}

inline nlohmann::json parsed(const Ran& ran, const std::string& who) {
    if (ran.status != 0) throw std::runtime_error(who + " failed: " + ran.output);
    return nlohmann::json::parse(ran.output);
}

// {"header": ..., "metadata": ..., "tiles": {"z/x/y": sha256 hex}}
inline nlohmann::json read_with_python(const std::filesystem::path& archive) {
    const std::string python = std::string(ORVANE_BINARY_DIR) + "/test-readers/bin/python3";
    const std::string script = std::string(ORVANE_SOURCE_DIR) + "/tests/pmtiles/read_archive.py";
    return parsed(run_program({python, script, archive.string()}), "the PyPI pmtiles reader");
}

// {"header": ..., "metadata": ..., "tiles": {"z/x/y": sha256 hex or null}}
inline nlohmann::json read_with_node(const std::filesystem::path& archive, const std::vector<std::string>& tiles) {
    std::vector<std::string> argv{"/usr/bin/node", std::string(ORVANE_SOURCE_DIR) + "/tests/pmtiles/read_archive.mjs",
                                  std::string(ORVANE_SOURCE_DIR) + "/ui", archive.string()};
    argv.insert(argv.end(), tiles.begin(), tiles.end());
    return parsed(run_program(argv), "the npm pmtiles reader");
}

}  // namespace orvane::testing
