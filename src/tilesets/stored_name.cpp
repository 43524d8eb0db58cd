#include "tilesets/stored_name.hpp"

#include <algorithm>

namespace orvane::tilesets {

std::string stored_name(std::string_view name) {
    std::string stored(name);
    std::ranges::replace(stored, '\\', '/');
    stored.erase(0, stored.find_first_not_of('/'));
    return stored;
}

}  // namespace orvane::tilesets
