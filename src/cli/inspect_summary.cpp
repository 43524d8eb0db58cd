#include "cli/inspect_summary.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "base/final_component.hpp"
#include "cli/batch_plan.hpp"
#include "cli/human_text.hpp"
#include "base/tile_grid.hpp"
#include "inspect/group_thousands.hpp"
#include "cli/validation_text.hpp"

namespace orvane::cli {

namespace {

void add_row(std::string& text, const std::string& label, const std::string& value) {
    if (value.empty()) return;
    text += "  " + label + std::string(label.size() < 18 ? 18 - label.size() : 1, ' ') + value + "\n";
}

std::string crs_text(const InspectResult& result) {
    std::string text = result.crsName;
    if (result.epsg) {
        const std::string code = "EPSG:" + std::to_string(*result.epsg);
        text = text.empty() ? code : text + " (" + code + ")";
    }
    return text;
}

std::string outputs_text(const InspectResult& result) {
    std::string text;
    for (std::size_t i = 0; i < result.outputs.size(); ++i) {
        text += (i ? ", " : "") + format_label(result.outputs[i]) + (i == 0 ? " (default)" : "");
    }
    return text;
}

// Six significant digits: "30", "0.000833333", "4891.97".
std::string number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", value);
    return text;
}

std::string with_unit(const std::string& value, const std::string& unit) {
    if (unit.empty()) return value;
    return value + (unit == "\u00b0" ? "" : " ") + unit;
}

std::string pixel_size_text(const RasterFacts& facts) {
    if (!(facts.pixel_x > 0) || !(facts.pixel_y > 0)) return {};
    if (facts.pixel_x == facts.pixel_y) return with_unit(number(facts.pixel_x), facts.unit);
    return with_unit(number(facts.pixel_x) + " \u00d7 " + number(facts.pixel_y), facts.unit);
}

// Coordinates to a tenth of a pixel or so: "440720", "-180.00".
std::string coordinate(double value, double pixel) {
    const int decimals = pixel > 0 ? std::clamp(static_cast<int>(std::ceil(-std::log10(pixel))) + 1, 0, 9) : 2;
    char text[48];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

std::string extent_text(const RasterFacts& facts) {
    if (!facts.extent) return {};
    const Box& b = *facts.extent;
    const double pixel = std::min(facts.pixel_x, facts.pixel_y);
    const std::string text = "x " + coordinate(b.west, pixel) + " to " + coordinate(b.east, pixel) + ", y " +
                             coordinate(b.south, pixel) + " to " + coordinate(b.north, pixel);
    return facts.unit.empty() ? text : text + " (" + facts.unit + ")";
}

std::string degrees(double value, char positive, char negative) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f\u00b0 %c", std::fabs(value), value < 0 ? negative : positive);
    return text;
}

std::string degrees_text(const RasterFacts& facts) {
    if (!facts.degrees) return {};
    const Box& b = *facts.degrees;
    return degrees(b.west, 'E', 'W') + " to " + degrees(b.east, 'E', 'W') + ", " + degrees(b.south, 'N', 'S') +
           " to " + degrees(b.north, 'N', 'S');
}

std::string zoom_text(const InspectResult& result, const std::optional<RasterFacts>& facts) {
    if (result.nativeMaxZoom) {
        if (result.minZoomFloor == *result.nativeMaxZoom) return std::to_string(result.minZoomFloor);
        return std::to_string(result.minZoomFloor) + " to " + std::to_string(*result.nativeMaxZoom);
    }
    // A .tpkx in Web Mercator: its top level from its pixel size, one level
    // below it per overview.
    if (result.kind != "tpkx" || !facts || facts->epsg != 3857u) return {};
    const int top = nearest_zoom(facts->pixel_x);
    if (top < 0) return {};
    const int bottom = std::max(0, top - facts->overviews);
    return bottom == top ? std::to_string(top) : std::to_string(bottom) + " to " + std::to_string(top);
}

}  // namespace

bool has_raster_facts(const std::string& kind) { return kind == "geotiff" || kind == "cog" || kind == "tpkx"; }

std::string inspect_summary(const std::string& path, const InspectResult& result,
                            const std::optional<RasterFacts>& facts) {
    const bool accepted = result.validation.code == "ok";
    std::string text = file_name(path) + " \u2014 " + kind_label(result.kind) + ", " +
                       (accepted ? "accepted" : "rejected") + "\n";
    add_row(text, "Why", validation_text(result.validation));
    add_row(text, "Coordinate system", crs_text(result));
    add_row(text, "Bands", result.bandSummary);
    add_row(text, "Data raster", result.dataRaster ? "yes (pixels are values, not colours)" : "");
    if (facts) {
        add_row(text, "Raster size", group_thousands(facts->width) + " \u00d7 " + group_thousands(facts->height) +
                                         " pixels");
        add_row(text, "Pixel size", pixel_size_text(*facts));
        add_row(text, "Extent", extent_text(*facts));
        add_row(text, "Extent (degrees)", degrees_text(*facts));
    }
    add_row(text, "Zoom levels", zoom_text(result, facts));
    add_row(text, "Detail", result.detail);
    add_row(text, "Size", human_bytes(result.sizeBytes));
    add_row(text, "Converts to", outputs_text(result));
    add_row(text, "Note", result.note);
    return text;
}

}  // namespace orvane::cli
