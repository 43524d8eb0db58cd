#include "tilesets/left_out_references.hpp"

#include "base/escaped_name.hpp"

namespace orvane::tilesets {

namespace {

constexpr std::size_t kNamesShown = 5;

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string percent_decoded(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 && hex_value(text[i + 2]) >= 0) {
            out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// The file a content URI names inside the root folder, or none when it
// names none there.
std::optional<std::string> path_of(std::string_view uri) {
    if (uri.find("://") != std::string_view::npos || uri.starts_with("data:") || uri.starts_with("/") ||
        uri.find('{') != std::string_view::npos) {
        return std::nullopt;
    }
    uri = uri.substr(0, uri.find_first_of("?#"));
    const std::string decoded = percent_decoded(uri);
    std::vector<std::string_view> parts;
    std::string_view rest = decoded;
    while (!rest.empty()) {
        const std::size_t slash = rest.find('/');
        const std::string_view part = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            if (parts.empty()) return std::nullopt;
            parts.pop_back();
            continue;
        }
        parts.push_back(part);
    }
    if (parts.empty()) return std::nullopt;
    std::string path;
    for (std::string_view part : parts) {
        if (!path.empty()) path += '/';
        path += part;
    }
    return path;
}

}  // namespace

LeftOutReferences::LeftOutReferences(const std::vector<std::string>& left_out)
    : left_out_(left_out.begin(), left_out.end()) {}

std::optional<std::string> LeftOutReferences::left_out_match(const std::string& path) const {
    if (left_out_.contains(path)) return path;
    for (std::size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', slash + 1)) {
        const std::string folder = path.substr(0, slash + 1);
        if (left_out_.contains(folder)) return path;
    }
    return std::nullopt;
}

void LeftOutReferences::check(std::string_view uri) {
    if (left_out_.empty()) return;
    auto path = path_of(uri);
    if (!path) return;
    auto match = left_out_match(*path);
    if (!match) return;
    found_.insert(std::move(*match));
}

std::optional<std::string> LeftOutReferences::refusal() const {
    if (found_.empty()) return std::nullopt;
    std::string names;
    std::size_t shown = 0;
    for (const std::string& name : found_) {
        if (shown++ == kNamesShown) break;
        if (!names.empty()) names += ", ";
        names += "\u201C" + escaped_name(name) + "\u201D";
    }
    if (found_.size() > kNamesShown) names += " and " + std::to_string(found_.size() - kNamesShown) + " more";
    return "tileset.json refers to files that are never packed (hidden names, Thumbs.db or desktop.ini, "
           "or links that lead out of the folder): " + names +
           ". Rename them, or put what the links lead to inside the folder.";
}

}  // namespace orvane::tilesets
