#include "tilesets/junk_component.hpp"

#include "base/ascii_case.hpp"

namespace orvane::tilesets {

bool junk_component(std::string_view component) {
    if (component.empty()) return false;
    return component.front() == '.' || equals_ascii_nocase(component, "desktop.ini") ||
           equals_ascii_nocase(component, "thumbs.db") || component == "__MACOSX";
}

bool has_junk_component(std::string_view name) {
    std::size_t start = 0;
    while (true) {
        const std::size_t end = name.find('/', start);
        if (junk_component(name.substr(start, end - start))) return true;
        if (end == std::string_view::npos) return false;
        start = end + 1;
    }
}

}  // namespace orvane::tilesets
