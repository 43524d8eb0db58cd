#include "convert/tile_mosaic.hpp"

#include <cstdio>
#include <pugixml.hpp>

#include "base/path_text.hpp"

namespace orvane {

namespace {

std::string num(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.17g", v);
    return text;
}

void rect(pugi::xml_node node, long long x, long long y, long long width, long long height) {
    node.append_attribute("xOff") = num(static_cast<double>(x)).c_str();
    node.append_attribute("yOff") = num(static_cast<double>(y)).c_str();
    node.append_attribute("xSize") = num(static_cast<double>(width)).c_str();
    node.append_attribute("ySize") = num(static_cast<double>(height)).c_str();
}

}  // namespace

std::expected<void, std::string> write_tile_mosaic(const std::filesystem::path& vrt, const TileRange& whole,
                                                   int tile_size, const std::vector<MosaicPart>& parts) {
    const long long size = tile_size;
    pugi::xml_document doc;
    pugi::xml_node root = doc.append_child("VRTDataset");
    root.append_attribute("rasterXSize") = num(static_cast<double>(whole.columns() * size)).c_str();
    root.append_attribute("rasterYSize") = num(static_cast<double>(whole.rows() * size)).c_str();
    root.append_child("SRS").text() = "EPSG:3857";
    const MercatorBox box = tile_box(whole);
    const double resolution = (box.max_x - box.min_x) / static_cast<double>(whole.columns() * size);
    root.append_child("GeoTransform").text() =
        (num(box.min_x) + ", " + num(resolution) + ", 0, " + num(box.max_y) + ", 0, " + num(-resolution)).c_str();
    const char* colours[] = {"Red", "Green", "Blue", "Alpha"};
    for (int band = 1; band <= 4; ++band) {
        pugi::xml_node b = root.append_child("VRTRasterBand");
        b.append_attribute("dataType") = "Byte";
        b.append_attribute("band") = band;
        b.append_attribute("blockXSize") = tile_size;
        b.append_attribute("blockYSize") = tile_size;
        b.append_child("ColorInterp").text() = colours[band - 1];
        for (const MosaicPart& part : parts) {
            pugi::xml_node source = b.append_child("SimpleSource");
            pugi::xml_node name = source.append_child("SourceFilename");
            name.append_attribute("relativeToVRT") = 1;
            name.text() = part.file.filename().c_str();
            // The part's own extent: that of its tiles, not the raster's bounds.
            pugi::xml_node option = source.append_child("OpenOptions").append_child("OOI");
            option.append_attribute("key") = "USE_BOUNDS";
            option.text() = "NO";
            source.append_child("SourceBand").text() = band;
            rect(source.append_child("SrcRect"), 0, 0, part.tiles.columns() * size, part.tiles.rows() * size);
            rect(source.append_child("DstRect"), (part.tiles.x0 - whole.x0) * size, (part.tiles.y0 - whole.y0) * size,
                 part.tiles.columns() * size, part.tiles.rows() * size);
        }
    }
    if (!doc.save_file(vrt.c_str(), "  ")) {
        return std::unexpected("couldn't write the virtual raster \u201C" + path_text(vrt) + "\u201D.");
    }
    return {};
}

}  // namespace orvane
