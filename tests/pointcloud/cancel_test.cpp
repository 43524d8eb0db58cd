// Cancelling a point-cloud conversion with the real script: while py3dtiles
// and its worker processes tile, and while the tileset is packed.

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <fstream>
#include <future>
#include <thread>

#include "convert/convert_file.hpp"
#include "pointcloud_support.hpp"
#include "support/recording_sink.hpp"
#include "support/temp_dir.hpp"

namespace orvane::testing {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Live processes (not zombies) whose command line mentions `text`.
std::vector<pid_t> processes_mentioning(const std::string& text) {
    std::vector<pid_t> found;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream in(entry.path() / "cmdline", std::ios::binary);
        const std::string cmdline(std::istreambuf_iterator<char>(in), {});
        if (cmdline.find(text) != std::string::npos) found.push_back(std::stoi(name));
    }
    return found;
}

TEST(PointCloudCancel, EndsAtOnceWithNothingLeft) {
    SKIP_OR_FAIL_WITHOUT_PY3D();
    const struct {
        const char* stage;  // cancelled when this stage is first reported
        int after_ms;       // and this long after, from another thread; 0: at once, from the conversion's
    } cases[] = {
        {"Tiling points", 1000},  // py3dtiles' workers busy with the points
        {"Packing tiles", 0},     // before the first entry is written
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stage);
        const TempDir dir;
        const fs::path out = dir.path() / "out";
        fs::create_directory(out);
        ConvertState state;
        std::promise<Clock::time_point> cancelled_at;
        std::once_flag once;
        std::thread canceller;
        RecordingSink sink([&](std::string_view, const nlohmann::ordered_json& payload) {
            if (payload.value("stage", "") != c.stage) return;
            std::call_once(once, [&] {
                if (c.after_ms == 0) {
                    cancelled_at.set_value(Clock::now());
                    cancel_file(state, "pc");
                    return;
                }
                canceller = std::thread([&, delay = c.after_ms] {
                    std::this_thread::sleep_for(std::chrono::milliseconds(delay));
                    cancelled_at.set_value(Clock::now());
                    cancel_file(state, "pc");
                });
            });
        });
        const ConvertRequest request{"pc", las_sample("las_with_several_extra_byte_bloc.laz").string(), "laz",
                                     "3tz", out.string(), false};
        auto run = std::async(std::launch::async, [&] { return convert_file(real_app(), sink, state, request); });
        const auto started = run.wait_for(std::chrono::seconds(120));
        if (started != std::future_status::ready) {
            // Unblock the conversion before failing: stop what it waits for.
            for (pid_t pid : processes_mentioning(out.string())) ::kill(pid, SIGKILL);
            run.wait();
            if (canceller.joinable()) canceller.join();
            FAIL() << "the conversion did not end";
        }
        const auto ended = Clock::now();
        const auto result = run.get();
        if (canceller.joinable()) canceller.join();
        auto when = cancelled_at.get_future();
        ASSERT_EQ(when.wait_for(std::chrono::seconds(0)), std::future_status::ready) << "the stage was never reported";
        const double seconds = std::chrono::duration<double>(ended - when.get()).count();

        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), "cancelled");
        EXPECT_LT(seconds, 2.0);
        // py3dtiles' forked workers are killed by the kernel when the script
        // dies; on a busy machine that can take a moment after the script is gone.
        std::vector<pid_t> left = processes_mentioning(out.string());
        for (int i = 0; i < 20 && !left.empty(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            left = processes_mentioning(out.string());
        }
        EXPECT_EQ(left, std::vector<pid_t>{}) << "engine processes survived a second after the cancel";
        EXPECT_TRUE(fs::is_empty(out)) << "the work folder or an output was left";
        // Nothing writes into the folder later either.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_TRUE(fs::is_empty(out));
    }
}

}  // namespace
}  // namespace orvane::testing
