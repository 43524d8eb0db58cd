#include "vector/tippecanoe_progress.hpp"

#include <gtest/gtest.h>

namespace orvane {
namespace {

TEST(TippecanoeProgress, OnlyAPercentageBeforeATileCounts) {
    struct Case {
        std::string text;
        std::optional<double> fraction;
    };
    const Case cases[] = {
        {"  45.3%  7/64/41  ", 0.453},
        {"  12.0%  3/1/2\r  13.5%  3/2/2\r", 0.135},  // the last of a chunk
        {"  99.9%  12/2047/1361  \nGoing to try keeping the sparsest 22.62% of the features to make it fit\n", 0.999},
        {"Going to try keeping the sparsest 22.62% of the features to make it fit\n", std::nullopt},
        {"Read 1.00 million features\n", std::nullopt},
        {"  100.0%  14/8191/5448  ", 1.0},
        {"  7.5%  3/1", std::nullopt},  // cut off before its tile is whole
        {"%  1/0/0", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto got = tippecanoe_progress(c.text);
        ASSERT_EQ(got.has_value(), c.fraction.has_value());
        if (got) EXPECT_NEAR(*got, *c.fraction, 1e-9);
    }
}

}  // namespace
}  // namespace orvane
