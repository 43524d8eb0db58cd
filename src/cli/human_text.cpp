#include "cli/human_text.hpp"

#include "base/size_text.hpp"

#include <array>
#include <cmath>
#include <cstdio>

namespace orvane::cli {

namespace {

bool is_continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// The byte offset after the first `columns` code points of `text`.
std::size_t offset_after(std::string_view text, std::size_t columns) {
    std::size_t i = 0;
    for (std::size_t seen = 0; i < text.size(); ++i) {
        if (!is_continuation(static_cast<unsigned char>(text[i])) && seen++ == columns) break;
    }
    return i;
}

const std::string kEllipsis = "\u2026";

}  // namespace

std::string human_bytes(std::uint64_t bytes) { return size_text(bytes); }

std::string human_duration(double seconds) {
    if (!std::isfinite(seconds) || seconds < 0) seconds = 0;
    char text[32];
    if (seconds < 10.0) {
        std::snprintf(text, sizeof text, "%.1f s", seconds);
        return text;
    }
    const auto whole = static_cast<long long>(seconds);
    if (whole < 60) {
        std::snprintf(text, sizeof text, "%lld s", whole);
    } else if (whole < 3600) {
        std::snprintf(text, sizeof text, "%lld:%02lld", whole / 60, whole % 60);
    } else {
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", whole / 3600, whole / 60 % 60,
                      whole % 60);
    }
    return text;
}

std::size_t display_width(std::string_view text) {
    std::size_t width = 0;
    for (char c : text) width += is_continuation(static_cast<unsigned char>(c)) ? 0 : 1;
    return width;
}

std::string fit_width(std::string_view text, std::size_t width) {
    if (display_width(text) <= width) return std::string(text);
    if (width == 0) return {};
    std::string cut;
    std::size_t columns = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (!is_continuation(c) && ++columns > width - 1) break;
        cut += text[i];
    }
    return cut + "\u2026";
}


std::string fit_middle(std::string_view text, std::size_t width) {
    const std::size_t shown = display_width(text);
    if (shown <= width) return std::string(text);
    if (width <= 1) return width == 1 ? kEllipsis : std::string();
    const std::size_t head = (width - 1) / 2;
    const std::size_t tail = width - 1 - head;
    return std::string(text.substr(0, offset_after(text, head))) + kEllipsis +
           std::string(text.substr(offset_after(text, shown - tail)));
}

std::string fit_path(std::string_view path, std::size_t width) {
    if (display_width(path) <= width) return std::string(path);
    const auto slash = path.rfind('/');
    if (slash == std::string_view::npos) return std::string(path);
    const std::string_view folder = path.substr(0, slash + 1);  // with its "/"
    const std::string_view name = path.substr(slash + 1);
    const std::size_t name_width = display_width(name);
    // The folder keeps at least "…/" however narrow the room.
    const std::size_t room = width > name_width + 2 ? width - name_width : 2;
    return fit_middle(folder, room) + std::string(name);
}

}  // namespace orvane::cli
