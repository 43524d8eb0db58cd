#include "cli_support.hpp"

#include <sys/wait.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <chrono>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "base/app_handle.hpp"
#include "engines/child_process.hpp"
#include "engines/engine_paths.hpp"
#include "engines/engine_stream.hpp"
#include "engines/line_reader.hpp"
#include "engines/pipe_reader.hpp"

namespace orvane::cli_test {

const fs::path kTool = fs::path(ORVANE_BINARY_DIR) / "bin" / "orvane-tiles";

fs::path shared_data(const std::string& relative) { return fs::path(ORVANE_SHARED_DATA) / relative; }

ToolRun run(const fs::path& program, const std::vector<std::string>& args,
            const std::function<void(const std::string&, pid_t)>& on_line,
            const std::function<void(pid_t)>& on_start) {
    auto child = ChildProcess::spawn(program, args, {}, ChildStdin::null);
    if (!child) throw std::runtime_error("cannot start " + program.string());
    if (on_start) on_start(child->pid());
    EngineStream out(child->take_stdout(), child->exit_watch());
    PipeReader err(EngineStream(child->take_stderr(), child->exit_watch()));
    ToolRun result;
    LineReader lines(out);
    for (std::string line; lines.next(line);) {
        result.lines.push_back(line);
        if (on_line) on_line(line, child->pid());
    }
    auto status = child->wait();
    result.err = err.finish();
    if (status && WIFEXITED(*status)) result.status = WEXITSTATUS(*status);
    return result;
}

ToolRun tool(const std::vector<std::string>& args,
             const std::function<void(const std::string&, pid_t)>& on_line,
             const std::function<void(pid_t)>& on_start) {
    return run(kTool, args, on_line, on_start);
}

std::string proc_text(pid_t pid, const std::string& entry) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/" + entry, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The fields of /proc/PID/stat after the command name: state, parent, group...
std::vector<std::string> stat_fields(pid_t pid) {
    const std::string stat = proc_text(pid, "stat");
    const auto close = stat.rfind(')');
    std::vector<std::string> fields;
    if (close == std::string::npos) return fields;
    std::istringstream in(stat.substr(close + 1));
    for (std::string field; in >> field;) fields.push_back(field);
    return fields;
}

// The processes the tool itself started (its engines), from every thread.
std::vector<pid_t> children_of(pid_t pid) {
    std::vector<pid_t> children;
    std::error_code ec;
    for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
        std::istringstream in(proc_text(pid, "task/" + task.path().filename().string() + "/children"));
        for (pid_t child; in >> child;) children.push_back(child);
    }
    return children;
}

// Living (not zombie) processes of a process group, from /proc.
std::vector<pid_t> living_members(pid_t group) {
    std::vector<pid_t> members;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        const auto fields = stat_fields(std::stoi(name));
        if (fields.size() > 2 && fields[0] != "Z" && fields[2] == std::to_string(group)) {
            members.push_back(std::stoi(name));
        }
    }
    return members;
}

// Waits until nothing of the group is alive any more; false after 10 s.
bool group_ends(pid_t group) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!living_members(group).empty()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

bool wait_until_blocked(pid_t pid, int signal) {
    const std::uint64_t bit = std::uint64_t{1} << (signal - 1);
    for (;;) {
        std::ifstream status("/proc/" + std::to_string(pid) + "/status");
        std::string line;
        bool found = false;
        while (std::getline(status, line)) {
            if (line.starts_with("State:") && line.find('Z') != std::string::npos) return false;
            if (!line.starts_with("SigBlk:")) continue;
            found = true;
            if (std::stoull(line.substr(7), nullptr, 16) & bit) return true;
        }
        if (!found) return false;  // gone, or a zombie
    }
}

std::vector<std::string> entries(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename());
    std::ranges::sort(names);
    return names;
}

bool have_engines() {
    const AppHandle app{ORVANE_RESOURCES};
    return fs::exists(gdal_bin(app, "gdal_translate")) && fs::exists(pmtiles_bin(app));
}

std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& line : lines) text += line + "\n";
    return text;
}

bool has_line(const std::vector<std::string>& lines, const std::string& line) {
    return std::ranges::find(lines, line) != lines.end();
}

std::string read_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

const fs::path kPty = fs::path(ORVANE_SOURCE_DIR) / "tests" / "cli" / "run_in_pty.py";

std::vector<std::string> screen_lines(const std::string& raw) {
    const std::string plain = std::regex_replace(raw, std::regex("\x1b\\[[0-9;]*[A-Za-z]"), "");
    std::vector<std::string> lines;
    std::string line;
    for (char c : plain) {
        if (c == '\n' || c == '\r') {
            if (!line.empty()) lines.push_back(line);
            line.clear();
        } else {
            line += c;
        }
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

std::size_t columns_of(const std::string& text) {
    std::size_t n = 0;
    for (unsigned char c : text) n += (c & 0xC0) != 0x80;
    return n;
}

void Cli::SetUp() {
    if (!have_engines()) {
        if (std::getenv("CI")) FAIL() << "the engines are not installed in resources/";
        GTEST_SKIP() << "the engines are not installed in resources/";
    }
}

}  // namespace orvane::cli_test
