#include "base/final_component.hpp"

#include "base/unicode_lower.hpp"
#include "base/utf8.hpp"

namespace orvane {

std::optional<std::string_view> final_component(std::string_view path) {
    std::optional<std::string_view> last;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        std::string_view part = path.substr(start, end - start);
        if (!part.empty() && part != ".") last = part;
        start = end + 1;
    }
    if (last && *last == "..") return std::nullopt;
    return last;
}

std::string file_name(std::string_view path) {
    auto name = final_component(path);
    if (!name || !is_valid_utf8(*name)) return "file";
    return std::string(*name);
}

NameParts split_name(std::string_view name) {
    std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return {name, std::nullopt};
    return {name.substr(0, dot), name.substr(dot + 1)};
}

std::string lower_extension(std::string_view path) {
    auto name = final_component(path);
    if (!name) return "";
    std::optional<std::string_view> extension = split_name(*name).extension;
    if (!extension || !is_valid_utf8(*extension)) return "";
    return unicode_lower(*extension);
}

}  // namespace orvane
