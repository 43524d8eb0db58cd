#include "tilesets/root_location.hpp"

#include <array>
#include <cmath>
#include <numbers>

namespace orvane::tiles3d {

namespace {

constexpr double kDegreesPerRadian = 57.29577951308232;
constexpr double kSemiMajor = 6378137.0;
constexpr double kSemiMinor = 6356752.314245184;
constexpr double kSecondEccentricityTimesB = 42841.311513304936;  // e'^2 * b
constexpr double kEccentricityTimesA = 42697.672707171565;        // e^2 * a
constexpr double kNearestEarth = 6'000'000.0;
constexpr double kFarthestEarth = 7'000'000.0;

using Vec3 = std::array<double, 3>;

// The member as numbers when it is an array holding only numbers.
std::optional<std::vector<double>> numbers(const nlohmann::json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || !it->is_array()) return std::nullopt;
    std::vector<double> values;
    values.reserve(it->size());
    for (const auto& value : *it) {
        if (!value.is_number()) return std::nullopt;
        values.push_back(value.get<double>());
    }
    return values;
}

// The middle of a region's west and east edges; a region whose west edge lies
// east of its east edge crosses the 180° meridian, and its middle lies on the
// far side.
double region_longitude(double west, double east) {
    double middle = (west + east) / 2;
    if (west > east) middle += middle > 0 ? -std::numbers::pi : std::numbers::pi;
    return middle;
}

std::optional<LonLat> region_centre(const nlohmann::json& volume) {
    auto region = numbers(volume, "region");
    if (!region || region->size() < 4) return std::nullopt;
    const auto& r = *region;
    return LonLat{region_longitude(r[0], r[2]) * kDegreesPerRadian,
                  (r[1] + r[3]) / 2 * kDegreesPerRadian};
}

// The centre of a box, else of a sphere; a volume of the right kind with
// fewer than three numbers gives none.
std::optional<Vec3> volume_centre(const nlohmann::json& volume) {
    auto centre = numbers(volume, "box");
    if (!centre) centre = numbers(volume, "sphere");
    if (!centre || centre->size() < 3) return std::nullopt;
    return Vec3{(*centre)[0], (*centre)[1], (*centre)[2]};
}

Vec3 transformed(const nlohmann::json& root, const Vec3& c) {
    auto m = numbers(root, "transform");
    if (!m || m->size() != 16) return c;
    const auto& t = *m;
    return {t[0] * c[0] + t[4] * c[1] + t[8] * c[2] + t[12],
            t[1] * c[0] + t[5] * c[1] + t[9] * c[2] + t[13],
            t[2] * c[0] + t[6] * c[1] + t[10] * c[2] + t[14]};
}

// Bowring's conversion of an Earth-centred position to WGS 84 degrees.
LonLat geodetic(const Vec3& v) {
    const auto [x, y, z] = v;
    const double p = std::sqrt(x * x + y * y);
    const double theta = std::atan2(kSemiMajor * z, kSemiMinor * p);
    const double s = std::sin(theta);
    const double c = std::cos(theta);
    const double latitude =
        std::atan2(z + kSecondEccentricityTimesB * s * s * s, p - kEccentricityTimesA * c * c * c);
    return {std::atan2(y, x) * kDegreesPerRadian, latitude * kDegreesPerRadian};
}

}  // namespace

std::optional<LonLat> root_location(const nlohmann::json& root) {
    if (!root.is_object()) return std::nullopt;
    auto found = root.find("boundingVolume");
    if (found == root.end() || !found->is_object()) return std::nullopt;
    const nlohmann::json& volume = *found;
    if (auto region = region_centre(volume)) return region;
    auto centre = volume_centre(volume);
    if (!centre) return std::nullopt;
    const Vec3 position = transformed(root, *centre);
    const double r = std::sqrt(position[0] * position[0] + position[1] * position[1] +
                               position[2] * position[2]);
    if (!(r >= kNearestEarth && r < kFarthestEarth)) return std::nullopt;
    return geodetic(position);
}

}  // namespace orvane::tiles3d
