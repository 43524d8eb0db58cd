#pragma once
// Small engines written as shell scripts into a fresh temporary folder, for
// tests that need a real child process to behave in a particular way.

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_dir.hpp"

namespace orvane::testing {

class ScriptDir {
public:
    const std::filesystem::path& path() const { return dir_.path(); }
    std::filesystem::path operator/(const std::string& name) const { return dir_.path() / name; }

    // An executable /bin/sh script named `name` with the given body.
    std::filesystem::path script(const std::string& name, const std::string& body) const {
        const auto file = dir_.path() / name;
        write(file, "#!/bin/sh\n" + body + "\n");
        ::chmod(file.c_str(), 0755);
        return file;
    }

    static void write(const std::filesystem::path& file, const std::string& bytes) {
        std::ofstream out(file, std::ios::binary);
        out << bytes;
        if (!out) throw std::runtime_error("cannot write " + file.string());
    }

    static std::string read(const std::filesystem::path& file) {
        std::ifstream in(file, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }

private:
    TempDir dir_;
};

// Progress fractions as sent, compared one by one.
inline void expect_fractions(const std::vector<double>& actual, const std::vector<double>& expected) {
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_DOUBLE_EQ(actual[i], expected[i]) << "event " << i;
}

// Waits until a file exists and is not empty; false after the timeout.
inline bool wait_for_file(const std::filesystem::path& file,
                          std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    const auto until = std::chrono::steady_clock::now() + timeout;
    std::error_code ec;
    while (!(std::filesystem::exists(file, ec) && std::filesystem::file_size(file, ec) > 0)) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// The pid a script wrote with `echo $$ > file`.
inline pid_t read_pid(const std::filesystem::path& file) {
    if (!wait_for_file(file)) return -1;
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const std::string text = ScriptDir::read(file);
        if (text.ends_with('\n')) return static_cast<pid_t>(std::stol(text));
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return -1;
}

// True when no process (not even a zombie) has this pid.
inline bool process_gone(pid_t pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

// The state letter of /proc/<pid>/stat ('Z' for a zombie), or 0 when the process is gone.
inline char process_state(pid_t pid) {
    const std::string stat = ScriptDir::read("/proc/" + std::to_string(pid) + "/stat");
    const auto close = stat.rfind(')');
    return close == std::string::npos || close + 2 >= stat.size() ? 0 : stat[close + 2];
}

// Waits until a process that is not our child has ended (gone, or a zombie
// that its new parent has not reaped yet); false after the timeout.
inline bool process_ends(pid_t pid, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    const auto until = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        const char state = process_state(pid);
        if (state == 0 || state == 'Z') return true;
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

}  // namespace orvane::testing
