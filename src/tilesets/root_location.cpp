#include "tilesets/root_location.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace orvane::tilesets {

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

// The volume the root is placed by when it has no region: its box, else its
// sphere.
struct PlacedVolume {
    std::vector<double> numbers;
    bool box = false;
};

std::optional<PlacedVolume> placed_volume(const nlohmann::json& volume) {
    if (auto box = numbers(volume, "box")) return PlacedVolume{std::move(*box), true};
    if (auto sphere = numbers(volume, "sphere")) return PlacedVolume{std::move(*sphere), false};
    return std::nullopt;
}

// The root's transform (column-major, as 3D Tiles writes it), or none.
struct Transform {
    std::optional<std::vector<double>> m;

    explicit Transform(const nlohmann::json& root) : m(numbers(root, "transform")) {
        if (m && m->size() != 16) m.reset();
    }
    Vec3 point(const Vec3& c) const {
        if (!m) return c;
        const auto& t = *m;
        return {t[0] * c[0] + t[4] * c[1] + t[8] * c[2] + t[12],
                t[1] * c[0] + t[5] * c[1] + t[9] * c[2] + t[13],
                t[2] * c[0] + t[6] * c[1] + t[10] * c[2] + t[14]};
    }
    Vec3 direction(const Vec3& d) const {
        if (!m) return d;
        const auto& t = *m;
        return {t[0] * d[0] + t[4] * d[1] + t[8] * d[2], t[1] * d[0] + t[5] * d[1] + t[9] * d[2],
                t[2] * d[0] + t[6] * d[1] + t[10] * d[2]};
    }
};

double length(const Vec3& v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

// The centre of a box or sphere volume moved by the transform, when it lies
// where the Earth's surface is.
std::optional<Vec3> earth_centre(const Transform& transform, const std::vector<double>& volume) {
    if (volume.size() < 3) return std::nullopt;
    const Vec3 position = transform.point({volume[0], volume[1], volume[2]});
    const double r = length(position);
    if (!(r >= kNearestEarth && r < kFarthestEarth)) return std::nullopt;
    return position;
}

// The half-axes of the volume after the transform: a box's own, or for a
// sphere those of the cube around it (its radius grown by the transform's
// largest scale). None when the volume is too short for its kind.
std::optional<std::array<Vec3, 3>> half_axes(const PlacedVolume& volume, const Transform& transform) {
    const std::vector<double>& v = volume.numbers;
    if (volume.box) {
        if (v.size() < 12) return std::nullopt;
        return std::array<Vec3, 3>{transform.direction({v[3], v[4], v[5]}),
                                   transform.direction({v[6], v[7], v[8]}),
                                   transform.direction({v[9], v[10], v[11]})};
    }
    if (v.size() < 4) return std::nullopt;
    double scale = 1;
    if (transform.m) {
        scale = std::max({length(transform.direction({1, 0, 0})), length(transform.direction({0, 1, 0})),
                          length(transform.direction({0, 0, 1}))});
    }
    const double r = std::abs(v[3]) * scale;
    return std::array<Vec3, 3>{Vec3{r, 0, 0}, Vec3{0, r, 0}, Vec3{0, 0, r}};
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

// The area a region covers; a region outside the globe's range covers none.
std::optional<LonLatBounds> region_bounds(const nlohmann::json& volume) {
    auto region = numbers(volume, "region");
    if (!region || region->size() < 4) return std::nullopt;
    const double pi = std::numbers::pi;
    auto [west, south, east, north] = std::array{(*region)[0], (*region)[1], (*region)[2], (*region)[3]};
    const bool on_globe = std::abs(west) <= pi && std::abs(east) <= pi && -pi / 2 <= south && south <= north &&
                          north <= pi / 2;
    if (!on_globe) return std::nullopt;
    if (west > east) east += 2 * pi;
    return LonLatBounds{west * kDegreesPerRadian, south * kDegreesPerRadian, east * kDegreesPerRadian,
                        north * kDegreesPerRadian};
}

// The area under the eight corners of a box around `centre`, its longitudes
// taken on the centre's side of the 180° meridian; none when a corner is no
// number.
std::optional<LonLatBounds> corner_bounds(const Vec3& centre, const std::array<Vec3, 3>& axes) {
    const double middle = geodetic(centre).longitude;
    double west = INFINITY, east = -INFINITY, south = INFINITY, north = -INFINITY;
    for (int corner = 0; corner < 8; ++corner) {
        Vec3 point = centre;
        for (int axis = 0; axis < 3; ++axis) {
            const double sign = (corner >> axis) & 1 ? 1.0 : -1.0;
            for (int i = 0; i < 3; ++i) point[i] += sign * axes[axis][i];
        }
        if (!std::isfinite(point[0]) || !std::isfinite(point[1]) || !std::isfinite(point[2])) return std::nullopt;
        const LonLat place = geodetic(point);
        const double offset = std::remainder(place.longitude - middle, 360.0);
        west = std::min(west, middle + offset);
        east = std::max(east, middle + offset);
        south = std::min(south, place.latitude);
        north = std::max(north, place.latitude);
    }
    if (!std::isfinite(west) || !std::isfinite(east) || !std::isfinite(south) || !std::isfinite(north)) {
        return std::nullopt;
    }
    if (west < -180) west += 360, east += 360;
    if (west >= 180) west -= 360, east -= 360;
    return LonLatBounds{west, south, east, north};
}

}  // namespace

namespace {

// The root's bounding volume when it is an object.
const nlohmann::json* bounding_volume(const nlohmann::json& root) {
    if (!root.is_object()) return nullptr;
    auto found = root.find("boundingVolume");
    return found != root.end() && found->is_object() ? &*found : nullptr;
}

}  // namespace

std::optional<LonLat> root_location(const nlohmann::json& root) {
    const nlohmann::json* volume = bounding_volume(root);
    if (volume == nullptr) return std::nullopt;
    if (auto region = region_centre(*volume)) return region;
    auto placed = placed_volume(*volume);
    if (!placed) return std::nullopt;
    auto centre = earth_centre(Transform(root), placed->numbers);
    if (!centre) return std::nullopt;
    return geodetic(*centre);
}

std::optional<LonLatBounds> root_footprint(const nlohmann::json& root) {
    const nlohmann::json* volume = bounding_volume(root);
    if (volume == nullptr) return std::nullopt;
    if (region_centre(*volume)) return region_bounds(*volume);
    auto placed = placed_volume(*volume);
    if (!placed) return std::nullopt;
    const Transform transform(root);
    auto centre = earth_centre(transform, placed->numbers);
    if (!centre) return std::nullopt;
    auto axes = half_axes(*placed, transform);
    if (!axes) return std::nullopt;
    return corner_bounds(*centre, *axes);
}

}  // namespace orvane::tilesets
