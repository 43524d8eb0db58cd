#include "base/escaped_name.hpp"

#include <cstdio>

#include "base/utf8.hpp"

namespace orvane {

namespace {

// Length of the UTF-8 character at name[i] when it is a valid one, else 0.
std::size_t character_at(std::string_view name, std::size_t i) {
    const auto lead = static_cast<unsigned char>(name[i]);
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    if (i + length > name.size() || !is_valid_utf8(name.substr(i, length))) return 0;
    return length;
}

bool is_control(std::string_view character) {
    const auto first = static_cast<unsigned char>(character[0]);
    if (character.size() == 1) return first < 0x20 || first == 0x7F;
    return first == 0xC2 && static_cast<unsigned char>(character[1]) <= 0x9F;
}

std::string escape(const char* format, unsigned value) {
    char text[8];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

}  // namespace

bool is_plain_name(std::string_view name) {
    for (std::size_t i = 0; i < name.size();) {
        const std::size_t length = character_at(name, i);
        if (length == 0 || is_control(name.substr(i, length))) return false;
        i += length;
    }
    return true;
}

std::string escaped_name(std::string_view name) {
    std::string shown;
    for (std::size_t i = 0; i < name.size();) {
        const std::size_t length = character_at(name, i);
        if (length == 0) {
            shown += escape("\\x%02X", static_cast<unsigned char>(name[i]));
            ++i;
            continue;
        }
        const std::string_view character = name.substr(i, length);
        if (!is_control(character)) {
            shown += character;
        } else if (length == 1) {
            shown += escape("\\x%02X", static_cast<unsigned char>(character[0]));
        } else {
            shown += escape("\\u%04X", static_cast<unsigned char>(character[1]));
        }
        i += length;
    }
    return shown;
}

}  // namespace orvane
