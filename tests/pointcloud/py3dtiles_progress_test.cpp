#include "pointcloud/py3dtiles_progress.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace orvane {
namespace {

struct Reported {
    std::string stage;  // "" for no report
    double fraction;    // after scaling into the tiling step's 0..0.8
};

// Lines of one run in order, and what each reports once the branch scales
// the raw fraction into 0..0.8.
TEST(Py3dtilesProgress, LinesOfOneRun) {
    const struct {
        const char* line;
        Reported reported;
        double total_after;
    } lines[] = {
        {"Submit next portion (10)", {"", 0}, 0},
        {"- points to process: 1000000", {"Reading points", 0.016}, 1000000},
        {"Submit next portion (250000)", {"Tiling points", 0.18}, 1000000},
        {"Submit next portion (250000 points)", {"", 0}, 1000000},
        {"Submit next portion, 1000000", {"Tiling points", 0.6}, 1000000},
        {"Submit next portion (2000000)", {"Tiling points", 0.6}, 1000000},
        {"  Submit next portion (500000)\r\n", {"Tiling points", 0.32}, 1000000},
        {"Submit next portion (PosixPath('a.las'), (0, 750000))", {"Tiling points", 0.46}, 1000000},
        {"writing 3dtiles tileset", {"", 0}, 1000000},
        {"Writing 3dtiles tileset", {"Writing 3D Tiles", 0.64}, 1000000},
        {"Writing 3dtile", {"", 0}, 1000000},
        {"Merging tilesets", {"Writing 3D Tiles", 0.76}, 1000000},
        {"Tiler 'points' done", {"", 0}, 1000000},
        {"\u00A0- points to process: 5\u3000", {"Reading points", 0.016}, 5},
        {"- points to process: 1,000,000", {"Reading points", 0.016}, 0},
        {"Submit next portion (10)", {"", 0}, 0},
        {"- points to process:", {"Reading points", 0.016}, 0},
        {"- points to process", {"", 0}, 0},
        {"", {"", 0}, 0},
    };
    double total = 0;
    for (const auto& l : lines) {
        const auto progress = py3dtiles_progress(l.line, total);
        EXPECT_EQ(total, l.total_after) << l.line;
        if (l.reported.stage.empty()) {
            EXPECT_FALSE(progress) << l.line;
            continue;
        }
        ASSERT_TRUE(progress) << l.line;
        EXPECT_EQ(progress->stage, l.reported.stage) << l.line;
        EXPECT_NEAR(0.8 * std::clamp(progress->fraction, 0.0, 1.0), l.reported.fraction, 1e-12) << l.line;
    }
}

}  // namespace
}  // namespace orvane
