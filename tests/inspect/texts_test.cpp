#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "inspect/group_thousands.hpp"
#include "inspect/last_error_line.hpp"
#include "inspect/location_text.hpp"

namespace orvane {
namespace {

TEST(GroupThousands, PutsACommaBeforeEveryThirdDigitFromTheRight) {
    const struct {
        std::uint64_t count;
        const char* text;
    } cases[] = {
        {0, "0"},
        {7, "7"},
        {999, "999"},
        {1000, "1,000"},
        {9521, "9,521"},
        {110000, "110,000"},
        {999999, "999,999"},
        {1234567, "1,234,567"},
        {std::numeric_limits<std::uint64_t>::max(), "18,446,744,073,709,551,615"},
    };
    for (const auto& c : cases) EXPECT_EQ(group_thousands(c.count), c.text) << c.count;
}

TEST(LocationText, WritesThreeDecimalsAndTheHemisphere) {
    const struct {
        double latitude;
        double longitude;
        const char* near;
    } cases[] = {
        {-37.16999, 139.77351, "near 37.170\u00B0 S, 139.774\u00B0 E"},
        {44.0507, -123.0711, "near 44.051\u00B0 N, 123.071\u00B0 W"},
        {-0.0004, -0.0004, "near 0.000\u00B0 S, 0.000\u00B0 W"},
        {0.0, 0.0, "near 0.000\u00B0 N, 0.000\u00B0 E"},
        {-0.0, -0.0, "near 0.000\u00B0 N, 0.000\u00B0 E"},
        {90.0, -180.0, "near 90.000\u00B0 N, 180.000\u00B0 W"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(earth_centred_location(c.latitude, c.longitude),
                  std::string("Earth-centred, ") + c.near);
        EXPECT_EQ(named_location("NAD83(HARN) / Oregon GIC Lambert (ft)", c.latitude, c.longitude),
                  std::string("NAD83(HARN) / Oregon GIC Lambert (ft) \u00B7 ") + c.near);
    }
}

TEST(LastErrorLine, IsTheTrimmedLastLine) {
    const struct {
        std::string error;
        std::string line;
    } cases[] = {
        {"", "unknown error"},
        {"one line", "one line"},
        {"Traceback (most recent call last):\n  File \"x\", line 1\nValueError: bad  \n",
         "ValueError: bad"},
        {"first\r\nsecond\r\n", "second"},
        {"ERROR 4: not recognized\n", "ERROR 4: not recognized"},
        {"\n", ""},  // one empty line is a line
        {"text\n\n", ""},
        {"  \t padded \u3000", "padded"},
    };
    for (const auto& c : cases) EXPECT_EQ(last_error_line(c.error), c.line) << c.error;
}

}  // namespace
}  // namespace orvane
