#pragma once
// A place and an area on the globe, in WGS 84 degrees.

namespace orvane {

struct LonLat {
    double longitude = 0;
    double latitude = 0;
};

// An area on the globe. One that crosses the 180° meridian has its east edge
// past 180 (east - west is always its width).
struct LonLatBounds {
    double west = 0;
    double south = 0;
    double east = 0;
    double north = 0;
};

}  // namespace orvane
