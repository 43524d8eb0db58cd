#include "tile_packages/parse_conf.hpp"

#include <pugixml.hpp>

#include <optional>

#include "base/ascii_case.hpp"
#include "base/text_trim.hpp"
#include "tile_packages/number_text.hpp"

namespace orvane::tile_packages {

namespace {

constexpr std::string_view kCompactV1 = "esriMapCacheStorageModeCompact";
constexpr std::string_view kCompactV2 = "esriMapCacheStorageModeCompactV2";

// Comments and processing instructions are kept as nodes so that an element
// starting with one has no value; a document type declaration is kept so that
// it can be refused (pugixml would skip it silently otherwise).
constexpr unsigned kParseOptions =
    pugi::parse_default | pugi::parse_comments | pugi::parse_pi | pugi::parse_doctype;

std::string_view local_name(const char* name) {
    std::string_view full(name);
    const std::size_t colon = full.rfind(':');
    return colon == std::string_view::npos ? full : full.substr(colon + 1);
}

// The first element named `name` (prefix ignored) among `from` and its
// descendants, in document order.
pugi::xml_node first_named(pugi::xml_node from, std::string_view name) {
    if (local_name(from.name()) == name) return from;
    return from.find_node([name](pugi::xml_node node) {
        return node.type() == pugi::node_element && local_name(node.name()) == name;
    });
}

// The trimmed text of an element's first child when that child is text.
std::optional<std::string_view> value_of(pugi::xml_node element) {
    if (!element) return std::nullopt;
    const pugi::xml_node child = element.first_child();
    if (child.type() != pugi::node_pcdata && child.type() != pugi::node_cdata) return std::nullopt;
    return trim_whitespace(child.value());
}

template <typename Reader>
auto read_value(pugi::xml_node from, std::string_view name, Reader reader)
    -> decltype(reader(std::string_view{})) {
    const std::optional<std::string_view> text = value_of(first_named(from, name));
    if (!text) return std::nullopt;
    return reader(*text);
}

std::optional<std::uint32_t> decimal_u32(std::string_view text) { return read_u32(text, 10); }

// Calls `action` for `root` and each of its descendant elements named `name`,
// in document order.
template <typename Action>
void for_each_named(pugi::xml_node root, std::string_view name, Action action) {
    pugi::xml_node node = root;
    while (node) {
        if (node.type() == pugi::node_element && local_name(node.name()) == name) action(node);
        if (node.first_child()) {
            node = node.first_child();
            continue;
        }
        while (node && node != root && !node.next_sibling()) node = node.parent();
        if (!node || node == root) break;
        node = node.next_sibling();
    }
}

std::vector<Lod> read_lods(pugi::xml_node root) {
    std::vector<Lod> lods;
    for_each_named(root, "LODInfo", [&lods](pugi::xml_node info) {
        const auto level = read_value(info, "LevelID", decimal_u32);
        const auto resolution = read_value(info, "Resolution", read_f64);
        if (level && resolution) lods.push_back({*level, *resolution});
    });
    return lods;
}

bool has_doctype(const pugi::xml_document& document) {
    for (pugi::xml_node node : document.children()) {
        if (node.type() == pugi::node_doctype) return true;
    }
    return false;
}

}  // namespace

std::expected<Scheme, std::string> parse_conf(std::string_view text) {
    pugi::xml_document document;
    const pugi::xml_parse_result parsed =
        document.load_buffer(text.data(), text.size(), kParseOptions, pugi::encoding_utf8);
    if (!parsed) return std::unexpected(std::string("conf.xml parse error: ") + parsed.description());
    if (has_doctype(document)) {
        return std::unexpected("conf.xml parse error: document type declarations are not allowed");
    }
    const pugi::xml_node root = document.document_element();

    Scheme scheme;
    if (const auto format = value_of(first_named(root, "StorageFormat"))) {
        scheme.storage_format = std::string(*format);
    }
    scheme.compact = equals_ascii_nocase(scheme.storage_format, kCompactV1);
    scheme.compact_v2 = equals_ascii_nocase(scheme.storage_format, kCompactV2);
    scheme.packet_size = read_value(root, "PacketSize", decimal_u32).value_or(128);
    scheme.tile_cols = read_value(root, "TileCols", decimal_u32).value_or(256);
    scheme.wkid = read_value(root, "WKID", read_i64).value_or(0);
    if (const pugi::xml_node origin = first_named(root, "TileOrigin")) {
        scheme.origin_x = read_value(origin, "X", read_f64).value_or(0.0);
        scheme.origin_y = read_value(origin, "Y", read_f64).value_or(0.0);
    }
    scheme.lods = read_lods(root);
    return scheme;
}

}  // namespace orvane::tile_packages
