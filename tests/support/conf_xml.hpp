#pragma once
// conf.xml documents for the tests: a standard Web Mercator cache whose
// fields a case can change or leave out.

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace orvane::testing {

struct ConfFields {
    std::optional<std::string> storage = "esriMapCacheStorageModeCompact";
    std::optional<std::string> tile_cols = "256";
    std::optional<std::string> wkid = "102100";
    std::optional<std::string> origin_x = "-20037508.342787001";
    std::optional<std::string> origin_y = "20037508.342787001";
    // LODInfo elements as (LevelID, Resolution); an empty text leaves the
    // element out.
    std::vector<std::pair<std::string, std::string>> lods = {
        {"0", "156543.03392799999"}, {"1", "78271.516963999893"}, {"2", "39135.758482000099"}};
    std::string prolog = "";  // between the XML declaration and the root
};

inline std::string element(const char* name, const std::optional<std::string>& value) {
    if (!value) return "";
    return "<" + std::string(name) + ">" + *value + "</" + name + ">";
}

inline std::string conf_xml(const ConfFields& f) {
    std::string lods;
    for (const auto& [level, resolution] : f.lods) {
        lods += "<LODInfo xsi:type='typens:LODInfo'>";
        if (!level.empty()) lods += element("LevelID", level);
        lods += "<Scale>1</Scale>";
        if (!resolution.empty()) lods += element("Resolution", resolution);
        lods += "</LODInfo>";
    }
    std::string origin;
    if (f.origin_x || f.origin_y) {
        origin = "<TileOrigin xsi:type='typens:PointN'>" + element("X", f.origin_x) +
                 element("Y", f.origin_y) + "</TileOrigin>";
    }
    return "<?xml version=\"1.0\" encoding=\"utf-8\" ?>" + f.prolog +
           "<CacheInfo xsi:type='typens:CacheInfo' "
           "xmlns:xsi='http://www.w3.org/2001/XMLSchema-instance' "
           "xmlns:typens='http://www.esri.com/schemas/ArcGIS/10.3'>"
           "<TileCacheInfo><SpatialReference>" +
           element("WKID", f.wkid) + "<LatestWKID>3857</LatestWKID></SpatialReference>" + origin +
           element("TileCols", f.tile_cols) + "<TileRows>256</TileRows><LODInfos>" + lods +
           "</LODInfos></TileCacheInfo><TileImageInfo><CacheTileFormat>PNG8</CacheTileFormat>"
           "</TileImageInfo><CacheStorageInfo>" +
           element("StorageFormat", f.storage) +
           "<PacketSize>128</PacketSize></CacheStorageInfo></CacheInfo>";
}

}  // namespace orvane::testing
