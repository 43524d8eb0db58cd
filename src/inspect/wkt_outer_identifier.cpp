#include "inspect/wkt_outer_identifier.hpp"

#include <string>
#include <vector>

#include "base/ascii_case.hpp"

namespace orvane {

namespace {

// One direct child of the outermost node, as far as it matters here.
struct Child {
    std::string keyword;      // letters before the child's own bracket
    bool opened = false;      // the child is a node, not a bare value
    bool first_seen = false;  // its first argument has begun
    bool capturing = false;   // inside that first argument, a quoted text
    std::string first_text;   // the quoted first argument
};

bool is_epsg_node(const Child& child, std::string_view name) {
    return child.opened && equals_ascii_nocase(child.keyword, name) && child.first_text == "EPSG";
}

constexpr bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The direct children of the outermost node, in order; `closed` tells whether
// the outermost node's closing bracket was reached.
std::vector<Child> outer_children(std::string_view wkt, bool& closed) {
    std::vector<Child> children;
    Child child;
    int depth = 0;
    bool in_quote = false;
    closed = false;
    for (std::size_t i = 0; i < wkt.size(); ++i) {
        const char c = wkt[i];
        if (in_quote) {
            if (c == '"' && i + 1 < wkt.size() && wkt[i + 1] == '"') {
                if (child.capturing) child.first_text += '"';
                ++i;
            } else if (c == '"') {
                in_quote = false;
                child.capturing = false;
            } else if (child.capturing) {
                child.first_text += c;
            }
            continue;
        }
        if (c == '"') {
            in_quote = true;
            if (depth == 2 && child.opened && !child.first_seen) child.capturing = true;
            if (depth == 2) child.first_seen = true;
        } else if (c == '[' || c == '(') {
            ++depth;
            if (depth == 2) child.opened = true;
        } else if (c == ']' || c == ')') {
            if (depth == 1) {
                children.push_back(std::move(child));
                closed = true;
                return children;
            }
            if (depth > 0) --depth;
        } else if (c == ',') {
            if (depth == 1) {
                children.push_back(std::move(child));
                child = Child{};
            } else if (depth == 2) {
                child.first_seen = true;
            }
        } else if (!is_space(c)) {
            if (depth == 1 && !child.opened) child.keyword += c;
            if (depth == 2) child.first_seen = true;
        }
    }
    return children;
}

}  // namespace

bool wkt_outer_has_epsg_id(std::string_view wkt) {
    bool closed = false;
    const std::vector<Child> children = outer_children(wkt, closed);
    for (const Child& child : children) {
        if (is_epsg_node(child, "ID")) return true;
    }
    return closed && !children.empty() && is_epsg_node(children.back(), "AUTHORITY");
}

}  // namespace orvane
