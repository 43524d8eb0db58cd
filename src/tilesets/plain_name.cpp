#include "tilesets/plain_name.hpp"

#include "base/escaped_name.hpp"

namespace orvane::tilesets {

std::string unplain_name_refusal(std::string_view name, std::string_view remedy) {
    return "\u201C" + escaped_name(name) +
           "\u201D has a name that isn't plain text (bytes that aren't UTF-8, or control characters), so 3TZ "
           "readers can't find it. " +
           std::string(remedy);
}

}  // namespace orvane::tilesets
