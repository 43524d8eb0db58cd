#pragma once
// Where on the globe something lies, as the job card writes it:
// "near 37.170° S, 139.774° E".

#include <string>
#include <string_view>

namespace orvane {

// "Earth-centred, near {lat}° {N/S}, {lon}° {E/W}" (a 3D Tiles tileset).
std::string earth_centred_location(double latitude, double longitude);

// "{name} · near {lat}° {N/S}, {lon}° {E/W}" (a point cloud).
std::string named_location(std::string_view crs_name, double latitude, double longitude);

}  // namespace orvane
