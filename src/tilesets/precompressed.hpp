#pragma once

#include <string_view>

namespace orvane::tilesets {

// True for names whose content is compressed already (by the text after the
// last ".", or the whole name without one, in any case): gz, jpg, jpeg, png,
// webp, ktx2, zip, 3tz. Such files are stored, everything else deflated.
bool precompressed(std::string_view name);

}  // namespace orvane::tilesets
