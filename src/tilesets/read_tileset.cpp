#include "tilesets/read_tileset.hpp"

#include <nlohmann/json.hpp>

#include "tilesets/root_location.hpp"

namespace orvane::tiles3d {

std::expected<TilesetHead, std::string> read_tileset(std::string_view bytes) {
    nlohmann::json document;
    try {
        document = nlohmann::json::parse(bytes);
    } catch (const nlohmann::json::exception& e) {
        return std::unexpected(std::string("tileset.json isn't valid JSON: ") + e.what());
    }
    if (!document.is_object() || !document.contains("root")) {
        return std::unexpected(
            "tileset.json has no root tile \u2014 it doesn't look like a 3D Tiles tileset.");
    }
    TilesetHead head;
    auto asset = document.find("asset");
    if (asset != document.end() && asset->is_object()) {
        auto version = asset->find("version");
        if (version != asset->end() && version->is_string()) head.version = version->get<std::string>();
    }
    head.location = root_location(document["root"]);
    head.footprint = root_footprint(document["root"]);
    return head;
}

}  // namespace orvane::tiles3d
