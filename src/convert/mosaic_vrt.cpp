#include "convert/mosaic_vrt.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <tuple>

namespace orvane {

namespace {

using Json = nlohmann::json;

std::string num(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.17g", v);
    return text;
}

// A pixel offset or size that is a whole number but for rounding is written
// as one, so that GDAL copies those pixels instead of resampling them.
std::string pixels(double v) {
    const double whole = std::round(v);
    return std::abs(v - whole) < 1e-6 ? num(whole) : num(v);
}

std::string xml_text(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&apos;"; break;
            default: out += c;
        }
    }
    return out;
}

std::optional<std::string> nodata_text(const Json& band) {
    auto it = band.find("noDataValue");
    if (it == band.end() || it->is_null()) return std::nullopt;
    if (it->is_string()) return it->get<std::string>();
    if (it->is_number_integer()) return std::to_string(it->get<long long>());
    return num(it->get<double>());
}

// The bands a member brings to the mosaic: all but an alpha band.
std::size_t colour_band_count(const MosaicMember& m) { return m.bands.size() - (m.has_alpha() ? 1 : 0); }

// What two members must share to join: their bands' types, in order, and
// their colour tables.
std::string layout_key(const MosaicMember& m) {
    std::string key = std::to_string(m.bands.size());
    for (const MosaicBand& b : m.bands) key += "," + b.type;
    return key + "|" + m.colour_table.dump();
}

std::string band_count_text(std::size_t n) { return std::to_string(n) + (n == 1 ? " band" : " bands"); }

std::string types_text(const MosaicMember& m) {
    std::vector<std::string> types;
    for (const MosaicBand& b : m.bands) {
        if (std::find(types.begin(), types.end(), b.type) == types.end()) types.push_back(b.type);
    }
    std::string text;
    for (const std::string& t : types) text += (text.empty() ? "" : "/") + t;
    return text;
}

// Where a member lands on the grid, in the grid's pixels.
struct Placement {
    double x = 0, y = 0, width = 0, height = 0;
};

Placement placement(const MosaicMember& m, const MosaicGrid& g) {
    return {(m.geo[0] - g.min_x) / g.res_x, (g.max_y - m.geo[3]) / g.res_y, m.width * m.geo[1] / g.res_x,
            m.height * -m.geo[5] / g.res_y};
}

// Whether the members' rectangles leave no pixel of the grid uncovered.
bool covers_grid(const std::vector<MosaicMember>& members, const MosaicGrid& g) {
    std::vector<std::array<long long, 4>> boxes;
    std::set<long long> xs{0, g.width}, ys{0, g.height};
    for (const MosaicMember& m : members) {
        const Placement p = placement(m, g);
        const std::array<long long, 4> box{std::llround(p.x), std::llround(p.y), std::llround(p.x + p.width),
                                           std::llround(p.y + p.height)};
        boxes.push_back(box);
        xs.insert(std::clamp(box[0], 0LL, g.width));
        xs.insert(std::clamp(box[2], 0LL, g.width));
        ys.insert(std::clamp(box[1], 0LL, g.height));
        ys.insert(std::clamp(box[3], 0LL, g.height));
    }
    const std::vector<long long> xv(xs.begin(), xs.end()), yv(ys.begin(), ys.end());
    for (std::size_t j = 0; j + 1 < yv.size(); ++j) {
        for (std::size_t i = 0; i + 1 < xv.size(); ++i) {
            const long long cx = xv[i], cy = yv[j];
            const bool covered = std::any_of(boxes.begin(), boxes.end(), [&](const auto& b) {
                return b[0] <= cx && cx < b[2] && b[1] <= cy && cy < b[3];
            });
            if (!covered) return false;
        }
    }
    return true;
}

std::string colour_table_xml(const Json& table) {
    if (!table.is_object() || !table.contains("entries")) return {};
    std::string xml = "    <ColorTable>\n";
    for (const Json& e : table.at("entries")) {
        xml += "      <Entry";
        for (std::size_t i = 0; i < e.size() && i < 4; ++i) {
            xml += " c" + std::to_string(i + 1) + "=\"" + std::to_string(e.at(i).get<int>()) + "\"";
        }
        xml += "/>\n";
    }
    return xml + "    </ColorTable>\n";
}

// One member's pixels of band `band` (1-based) where it has data; with
// `opaque`, the value 255 there instead (the mosaic's alpha band).
std::string source_xml(const MosaicMember& m, int band, const MosaicGrid& g, bool opaque) {
    const MosaicBand& b = m.bands.at(static_cast<std::size_t>(band - 1));
    const bool masked = m.has_alpha() || b.nodata.has_value();
    const std::string element = masked || opaque ? "ComplexSource" : "SimpleSource";
    const Placement p = placement(m, g);
    // A member coarser than the grid is enlarged smoothly, not in blocks.
    const bool scaled = std::abs(p.width - m.width) > 1e-6 || std::abs(p.height - m.height) > 1e-6;
    const bool smooth = scaled && m.colour_table.is_null() && !opaque;
    std::string xml = "    <" + element + (smooth ? " resampling=\"bilinear\"" : "") + ">\n";
    xml += "      <SourceFilename relativeToVRT=\"0\">" + xml_text(m.path) + "</SourceFilename>\n";
    xml += "      <SourceBand>" + std::to_string(band) + "</SourceBand>\n";
    xml += "      <SourceProperties RasterXSize=\"" + std::to_string(m.width) + "\" RasterYSize=\"" +
           std::to_string(m.height) + "\" DataType=\"" + b.type + "\" BlockXSize=\"" + std::to_string(b.block_x) +
           "\" BlockYSize=\"" + std::to_string(b.block_y) + "\"/>\n";
    xml += "      <SrcRect xOff=\"0\" yOff=\"0\" xSize=\"" + std::to_string(m.width) + "\" ySize=\"" +
           std::to_string(m.height) + "\"/>\n";
    xml += "      <DstRect xOff=\"" + pixels(p.x) + "\" yOff=\"" + pixels(p.y) + "\" xSize=\"" + pixels(p.width) +
           "\" ySize=\"" + pixels(p.height) + "\"/>\n";
    if (m.has_alpha()) {
        xml += "      <UseMaskBand>true</UseMaskBand>\n";
    } else if (b.nodata) {
        xml += "      <NODATA>" + xml_text(*b.nodata) + "</NODATA>\n";
    }
    if (opaque) xml += "      <ScaleOffset>255</ScaleOffset>\n      <ScaleRatio>0</ScaleRatio>\n";
    return xml + "    </" + element + ">\n";
}

}  // namespace

std::expected<MosaicMember, std::string> mosaic_member(const Json& info, std::string path, std::string name) {
    MosaicMember m;
    m.path = std::move(path);
    m.name = std::move(name);
    try {
        m.width = info.at("size").at(0).get<int>();
        m.height = info.at("size").at(1).get<int>();
        if (auto gt = info.find("geoTransform"); gt != info.end() && gt->is_array() && gt->size() == 6) {
            for (std::size_t i = 0; i < 6; ++i) m.geo[i] = gt->at(i).get<double>();
            m.placed = true;
        }
        if (auto crs = info.find("coordinateSystem"); crs != info.end() && crs->is_object()) {
            m.wkt = crs->value("wkt", "");
            m.axis_mapping = crs->value("dataAxisToSRSAxisMapping", Json());
        }
        for (const Json& band : info.value("bands", Json::array())) {
            MosaicBand b{band.at("type").get<std::string>(), band.value("colorInterpretation", "Undefined"),
                         nodata_text(band)};
            if (auto block = band.find("block"); block != band.end() && block->size() == 2) {
                b.block_x = block->at(0).get<int>();
                b.block_y = block->at(1).get<int>();
            }
            m.bands.push_back(std::move(b));
        }
        const Json bands = info.value("bands", Json::array());
        if (!bands.empty()) m.colour_table = bands.at(0).value("colorTable", Json());
    } catch (const Json::exception& error) {
        return std::unexpected("could not read gdalinfo's description of " + m.name + ": " + error.what());
    }
    if (m.bands.empty()) return std::unexpected(m.name + " can't be merged: it has no bands.");
    return m;
}

std::size_t mosaic_reference(const std::vector<MosaicMember>& members) {
    std::map<std::string, std::size_t> counts;
    for (const MosaicMember& m : members) ++counts[layout_key(m)];
    std::size_t best = 0;
    for (std::size_t i = 1; i < members.size(); ++i) {
        if (counts[layout_key(members[i])] > counts[layout_key(members[best])]) best = i;
    }
    return best;
}

std::optional<std::string> mosaic_refusal(const std::vector<MosaicMember>& members, std::size_t reference) {
    const MosaicMember& ref = members.at(reference);
    for (const MosaicMember& m : members) {
        const std::string refused = m.name + " can't be merged: ";
        if (!m.placed || m.wkt.empty()) return refused + "it has no place on the map (no coordinate system).";
        if (m.bands.size() != ref.bands.size()) {
            return refused + "it has " + band_count_text(m.bands.size()) + ", the others " +
                   std::to_string(ref.bands.size()) + ".";
        }
        if (layout_key(m) == layout_key(ref)) continue;
        if (m.colour_table.is_null() != ref.colour_table.is_null()) {
            return refused + (m.colour_table.is_null() ? "it has no colour table, the others have one."
                                                       : "it has a colour table, the others have none.");
        }
        if (types_text(m) != types_text(ref)) {
            return refused + "its data type is " + types_text(m) + ", the others' " + types_text(ref) + ".";
        }
        return refused + "its colour table differs from the others'.";
    }
    return std::nullopt;
}

bool needs_warp(const MosaicMember& member, const MosaicMember& reference) {
    return member.wkt != reference.wkt || !member.upright();
}

std::array<double, 2> mosaic_resolution(const std::vector<MosaicMember>& members, const MosaicMember& reference) {
    std::array<double, 2> res{reference.geo[1], -reference.geo[5]};
    for (const MosaicMember& m : members) {
        if (needs_warp(m, reference)) continue;
        res[0] = std::min(res[0], m.geo[1]);
        res[1] = std::min(res[1], -m.geo[5]);
    }
    return res;
}

std::array<double, 4> snapped_box(const std::array<double, 4>& box, const MosaicMember& reference,
                                  const std::array<double, 2>& res) {
    const double ox = reference.geo[0], oy = reference.geo[3];
    constexpr double kSlack = 1e-6;
    const double x0 = std::floor((box[0] - ox) / res[0] + kSlack);
    const double x1 = std::ceil((box[2] - ox) / res[0] - kSlack);
    const double y0 = std::floor((oy - box[3]) / res[1] + kSlack);
    const double y1 = std::ceil((oy - box[1]) / res[1] - kSlack);
    return {ox + x0 * res[0], oy - y1 * res[1], ox + x1 * res[0], oy - y0 * res[1]};
}

MosaicGrid mosaic_grid(const std::vector<MosaicMember>& members, const MosaicMember& reference) {
    const std::array<double, 2> res = mosaic_resolution(members, reference);
    std::array<double, 4> all{INFINITY, INFINITY, -INFINITY, -INFINITY};
    for (const MosaicMember& m : members) {
        all[0] = std::min(all[0], m.geo[0]);
        all[2] = std::max(all[2], m.geo[0] + m.width * m.geo[1]);
        all[3] = std::max(all[3], m.geo[3]);
        all[1] = std::min(all[1], m.geo[3] + m.height * m.geo[5]);
    }
    const std::array<double, 4> box = snapped_box(all, reference, res);
    return {box[0], box[3], res[0], res[1], std::llround((box[2] - box[0]) / res[0]),
            std::llround((box[3] - box[1]) / res[1])};
}

std::string mosaic_vrt(const std::vector<MosaicMember>& members, const MosaicMember& reference,
                       const MosaicGrid& grid) {
    const bool all_nodata = std::all_of(members.begin(), members.end(),
                                        [](const MosaicMember& m) { return m.has_nodata() && !m.has_alpha(); });
    const bool any_mask = std::any_of(members.begin(), members.end(),
                                      [](const MosaicMember& m) { return m.has_nodata() || m.has_alpha(); });
    const bool alpha = !all_nodata && (any_mask || !covers_grid(members, grid));
    const std::size_t colours = colour_band_count(reference);

    std::string xml = "<VRTDataset rasterXSize=\"" + std::to_string(grid.width) + "\" rasterYSize=\"" +
                      std::to_string(grid.height) + "\">\n";
    std::string mapping;
    if (reference.axis_mapping.is_array()) {
        for (const Json& axis : reference.axis_mapping) {
            mapping += (mapping.empty() ? "" : ",") + std::to_string(axis.get<int>());
        }
    }
    xml += "  <SRS" + (mapping.empty() ? std::string() : " dataAxisToSRSAxisMapping=\"" + mapping + "\"") + ">" +
           xml_text(reference.wkt) + "</SRS>\n";
    xml += "  <GeoTransform>" + num(grid.min_x) + ", " + num(grid.res_x) + ", 0, " + num(grid.max_y) + ", 0, " +
           num(-grid.res_y) + "</GeoTransform>\n";
    for (std::size_t i = 0; i < colours; ++i) {
        const MosaicBand& b = reference.bands[i];
        const int band = static_cast<int>(i + 1);
        xml += "  <VRTRasterBand dataType=\"" + b.type + "\" band=\"" + std::to_string(band) + "\">\n";
        if (all_nodata) xml += "    <NoDataValue>" + xml_text(*b.nodata) + "</NoDataValue>\n";
        xml += "    <ColorInterp>" + b.colour + "</ColorInterp>\n";
        if (i == 0) xml += colour_table_xml(reference.colour_table);
        for (const MosaicMember& m : members) xml += source_xml(m, band, grid, false);
        xml += "  </VRTRasterBand>\n";
    }
    if (alpha) {
        xml += "  <VRTRasterBand dataType=\"Byte\" band=\"" + std::to_string(colours + 1) + "\">\n";
        xml += "    <ColorInterp>Alpha</ColorInterp>\n";
        for (const MosaicMember& m : members) xml += source_xml(m, 1, grid, true);
        xml += "  </VRTRasterBand>\n";
    }
    return xml + "</VRTDataset>\n";
}

}  // namespace orvane
