// A SIGKILL sent to a GDAL launcher's process id ends the tool itself: the
// launcher execs the bundle's loader, so there is no shell left in between
// and nothing keeps running.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "engine_fixture.hpp"
#include "engine_process.hpp"

namespace orvane::engines_test {
namespace {

std::string proc_text(pid_t pid, const char* entry) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/" + entry, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::filesystem::path proc_exe(pid_t pid) {
    std::error_code error;
    return std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", error);
}

// The process state letter from /proc/PID/stat ('S' sleeping, 'R' running...).
char proc_state(pid_t pid) {
    const std::string stat = proc_text(pid, "stat");
    const auto end_of_name = stat.rfind(')');
    return end_of_name == std::string::npos || end_of_name + 2 >= stat.size() ? '?' : stat[end_of_name + 2];
}

// Waits until `pid` runs the bundle's loader and sleeps (the tool waiting on
// its standard input).
bool wait_until_tool_waits(pid_t pid, const std::filesystem::path& loader) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        if (proc_exe(pid) == loader && proc_state(pid) == 'S') return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// The dynamic loader the bundle ships (ld-linux-*.so.*) in lib/glibc.
std::filesystem::path bundle_loader() {
    for (const auto& entry : std::filesystem::directory_iterator(resources() / "binaries/gdal/lib/glibc")) {
        if (entry.path().filename().string().starts_with("ld-linux")) return std::filesystem::canonical(entry.path());
    }
    return {};
}

// Processes whose command line mentions `marker`.
std::vector<pid_t> processes_mentioning(const std::string& marker) {
    std::vector<pid_t> found;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        const pid_t pid = std::stoi(name);
        if (proc_text(pid, "cmdline").find(marker) != std::string::npos) found.push_back(pid);
    }
    return found;
}

TEST(GdalLauncher, SigkillToTheLauncherEndsTheTool) {
    const std::filesystem::path loader = bundle_loader();
    ASSERT_FALSE(loader.empty()) << "no loader in the bundle's lib/glibc";
    struct Case {
        const char* tool;
        std::vector<std::string> args;  // read /vsistdin/, which waits for data
    };
    const std::vector<Case> cases = {
        {"gdalinfo", {"-json", "/vsistdin/"}},
        {"gdal_translate", {"-of", "COG", "/vsistdin/", "out.tif"}},
        {"gdalwarp", {"-t_srs", "EPSG:3857", "/vsistdin/", "out.tif"}},
        {"gdaladdo", {"-ro", "/vsistdin/"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tool);
        const ScratchDir scratch;
        // The scratch folder's name marks this run's processes.
        const std::filesystem::path launcher = scratch / "gdal bin";
        std::filesystem::create_directory_symlink(resources() / "binaries/gdal/bin", launcher);
        Started started = start_engine(launcher / c.tool, c.args, gdal_env());

        ASSERT_TRUE(wait_until_tool_waits(started.pid(), loader))
            << "exe " << proc_exe(started.pid()) << ", state " << proc_state(started.pid());
        ASSERT_EQ(kill(started.pid(), SIGKILL), 0);
        const int status = started.wait();
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "wait status " << status;
        EXPECT_EQ(processes_mentioning(scratch.path().string()), std::vector<pid_t>{});
    }
}

}  // namespace
}  // namespace orvane::engines_test
