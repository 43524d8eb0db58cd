#pragma once
// Running the built orvane-tiles as a user does, for the command-line tests.

#include <gtest/gtest.h>
#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/temp_dir.hpp"

namespace orvane::cli_test {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

extern const fs::path kTool;

fs::path shared_data(const std::string& relative);

struct ToolRun {
    int status = -1;
    std::vector<std::string> lines;  // standard output
    std::string err;
};

// Runs a program, handing each line of its standard output to on_line as it
// arrives (with the process id, to send it signals).
ToolRun run(const fs::path& program, const std::vector<std::string>& args,
            const std::function<void(const std::string&, pid_t)>& on_line = {},
            const std::function<void(pid_t)>& on_start = {});

ToolRun tool(const std::vector<std::string>& args,
             const std::function<void(const std::string&, pid_t)>& on_line = {},
             const std::function<void(pid_t)>& on_start = {});

// Waits until the process blocks the signal (the tool's watcher takes over
// SIGINT and SIGTERM then); false when the process ended first.
bool wait_until_blocked(pid_t pid, int signal);

// The names in a folder, sorted.
std::vector<std::string> entries(const fs::path& dir);

// A process's /proc entry as text, and the fields of its stat after the
// command name (state, parent, group...).
std::string proc_text(pid_t pid, const std::string& entry);
std::vector<std::string> stat_fields(pid_t pid);
// The processes the tool itself started (its engines), from every thread.
std::vector<pid_t> children_of(pid_t pid);
// Living (not zombie) processes of a process group.
std::vector<pid_t> living_members(pid_t group);
// Waits until nothing of the group is alive any more; false after 10 s.
bool group_ends(pid_t group);

bool have_engines();

// Lines joined, each ending in "\n".
std::string joined(const std::vector<std::string>& lines);
bool has_line(const std::vector<std::string>& lines, const std::string& line);
std::string read_bytes(const fs::path& path);

// The PTY helper: run(kPty, {COLUMNS, program, args...}) runs a program on a
// terminal of that width and gives what it drew (standard error included).
extern const fs::path kPty;
// The terminal's bytes with escape sequences taken out, cut into lines at
// newlines and carriage returns.
std::vector<std::string> screen_lines(const std::string& raw);
// The columns a line takes (one per UTF-8 code point).
std::size_t columns_of(const std::string& text);

// Skips (or fails, in CI) without the engines; gives each test a folder.
class Cli : public ::testing::Test {
protected:
    void SetUp() override;
    TempDir out;
};

}  // namespace orvane::cli_test
