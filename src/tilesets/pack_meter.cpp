#include "tilesets/pack_meter.hpp"

namespace orvane::tilesets {

void PackMeter::add(std::uint64_t bytes) {
    done_ += bytes;
    const double fraction = static_cast<double>(done_) * 0.95 / static_cast<double>(total_);
    if (fraction - last_ < 0.005) return;
    last_ = fraction;
    if (progress_) progress_("Packing tiles", fraction);
}

}  // namespace orvane::tilesets
