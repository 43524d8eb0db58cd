#include "inspect/location_text.hpp"

#include <charconv>
#include <cmath>

namespace orvane {

namespace {

// Three decimals of the absolute value and the hemisphere letter; zero and
// negative zero are north and east.
std::string coordinate(double value, char positive, char negative) {
    char digits[400];
    auto written = std::to_chars(digits, digits + sizeof digits, std::fabs(value),
                                 std::chars_format::fixed, 3);
    std::string text(digits, written.ptr);
    text += "\u00B0 ";
    text += value < 0 ? negative : positive;
    return text;
}

std::string near(double latitude, double longitude) {
    return "near " + coordinate(latitude, 'N', 'S') + ", " + coordinate(longitude, 'E', 'W');
}

}  // namespace

std::string earth_centred_location(double latitude, double longitude) {
    return "Earth-centred, " + near(latitude, longitude);
}

std::string named_location(std::string_view crs_name, double latitude, double longitude) {
    return std::string(crs_name) + " \u00B7 " + near(latitude, longitude);
}

}  // namespace orvane
