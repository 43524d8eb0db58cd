#include "cli/inspect_summary.hpp"

#include "base/final_component.hpp"
#include "cli/batch_plan.hpp"
#include "cli/human_text.hpp"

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

std::string zoom_text(const InspectResult& result) {
    if (!result.nativeMaxZoom) return {};
    return std::to_string(result.minZoomFloor) + " to " + std::to_string(*result.nativeMaxZoom);
}

}  // namespace

std::string inspect_summary(const std::string& path, const InspectResult& result) {
    const bool accepted = result.validation.code == "ok";
    std::string text = file_name(path) + " \u2014 " + kind_label(result.kind) + ", " +
                       (accepted ? "accepted" : "rejected (" + result.validation.code + ")") + "\n";
    add_row(text, "Why", result.validation.message);
    add_row(text, "Coordinate system", crs_text(result));
    add_row(text, "Bands", result.bandSummary);
    add_row(text, "Data raster", result.dataRaster ? "yes (pixels are values, not colours)" : "");
    add_row(text, "Zoom levels", zoom_text(result));
    add_row(text, "Detail", result.detail);
    add_row(text, "Size", human_bytes(result.sizeBytes));
    add_row(text, "Converts to", outputs_text(result));
    add_row(text, "Note", result.note);
    return text;
}

}  // namespace orvane::cli
