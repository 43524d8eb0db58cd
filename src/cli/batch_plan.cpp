#include "cli/batch_plan.hpp"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <map>
#include <system_error>
#include <thread>

#include "base/final_component.hpp"
#include "cli/request_text.hpp"
#include "cli/validation_text.hpp"
#include "convert/output_names.hpp"
#include "inspect/input_kind.hpp"
#include "inspect/inspect_path.hpp"
#include "inspect/prj_crs.hpp"
#include "inspect/raster_sides.hpp"
#include "inspect/vector_inspect.hpp"
#include "vector/shapefile_parts.hpp"

namespace orvane::cli {

namespace {

namespace fs = std::filesystem;

std::string in_quotes(const std::string& name) { return "\u201c" + name + "\u201d"; }

JobOutcome failed(std::string message) { return {JobStatus::failed, {}, 0, std::move(message), 0, {}}; }

std::string offered_list(const std::vector<std::string>& outputs) {
    std::string list;
    for (const auto& format : outputs) list += (list.empty() ? "" : ", ") + format_label(format);
    return list;
}

// The folder an output goes to when no --out is given: the input's own
// folder, as in the window.
std::string own_folder(const fs::path& absolute_input) {
    fs::path folder = absolute_input.lexically_normal();
    if (!folder.has_filename()) folder = folder.parent_path();
    return folder.parent_path().string();
}

std::string unused_crs_note(const std::string& crs, const InspectResult& result) {
    const std::string own = result.crsName.empty() ? "" : " (" + result.crsName + ")";
    return "--crs " + crs + " is not used: this input has a coordinate system of its own" + own + ".";
}

// A raster's PMTiles levels above its own are made by enlarging its pixels.
std::optional<std::string> enlarged_note(const InspectResult& result, int max_zoom) {
    if (!result.nativeMaxZoom || max_zoom <= static_cast<int>(*result.nativeMaxZoom)) return std::nullopt;
    const std::string level = "z" + std::to_string(*result.nativeMaxZoom);
    return "--max-zoom " + std::to_string(max_zoom) + " is above this raster's own level, " + level +
           ": tiles above " + level + " are enlarged.";
}

bool is_raster(const std::string& kind) { return kind == "geotiff" || kind == "cog"; }

// The raster tile options given where no tiles are made from a raster's
// pixels: `who` ends the sentence, e.g. "only the tiles made from a GeoTIFF
// take {}." with "it" or "them" for {}.
std::optional<std::string> unused_tiles_note(const RasterTileOptions& tiles, const std::string& who) {
    const RasterTileOptions plain;
    std::vector<std::string> given;
    if (tiles.format != plain.format) given.push_back("--tile-format");
    if (tiles.quality != plain.quality) given.push_back("--quality");
    if (tiles.lossless != plain.lossless) given.push_back("--lossless");
    if (tiles.tileSize != plain.tileSize) given.push_back("--tile-size");
    if (tiles.resampling != plain.resampling) given.push_back("--resampling");
    if (given.empty()) return std::nullopt;
    std::string list = given.front();
    for (std::size_t i = 1; i < given.size(); ++i) list += (i + 1 == given.size() ? " and " : ", ") + given[i];
    std::string end = who;
    end.replace(end.find("{}"), 2, given.size() == 1 ? "it" : "them");
    return list + (given.size() == 1 ? " is" : " are") + " not used: " + end;
}

// Why the raster tile options given are not used for this input and output.
std::optional<std::string> unused_tiles_note(const RasterTileOptions& tiles, const std::string& kind,
                                             const std::string& format) {
    if (!is_raster(kind)) return unused_tiles_note(tiles, "only the tiles made from a GeoTIFF take {}.");
    if (format != "pmtiles") return unused_tiles_note(tiles, "only PMTiles outputs take {}; add --to pmtiles.");
    return std::nullopt;
}

bool is_usable_as_is(const std::string& kind) { return kind == "cog" || kind == "3tz"; }

// The coordinate system a raster without one is given: --crs, or the code
// of its .prj given from another folder (one that names none is a note).
std::optional<std::string> crs_for(const AppHandle& app, const BatchCommand& command, const RasterSideFiles& sides,
                                   const std::string& path, const std::expected<InspectResult, std::string>& found,
                                   PlannedInput& planned) {
    if (command.crs) return command.crs;
    const auto prj = sides.prj.find(path);
    if (prj == sides.prj.end() || !found || found->validation.code != "no_crs") return std::nullopt;
    auto crs = prj_crs(app, prj->second, "pass --crs with its EPSG code");
    if (crs) return *crs;
    planned.notes.push_back(crs.error());
    return std::nullopt;
}

PlannedInput plan_input(const AppHandle& app, const BatchCommand& command, const RasterSideFiles& sides,
                        std::size_t index, const std::string& path) {
    PlannedInput planned{std::to_string(index + 1), path, file_name(path), std::nullopt, {}, {}};
    std::error_code ec;
    if (!fs::exists(fs::path(path), ec)) {
        // Typed as a request but not one: both are said.
        const auto request = why_not_a_request(path);
        planned.settled = failed(in_quotes(planned.name) + " does not exist" +
                                 (request ? "; read as a conversion request, it is not valid JSON: " + *request : "") + ".");
        return planned;
    }
    auto found = inspect_path(app, path);
    if (const auto apart = sides.apart_world_files.find(path); apart != sides.apart_world_files.end()) {
        for (const std::string& world_file : apart->second) {
            planned.notes.push_back(in_quotes(file_name(world_file)) + " is not used: keep it beside " +
                                    in_quotes(planned.name) + ", with the same name.");
        }
    }
    // A file without a coordinate system is inspected again in the one given,
    // a CSV read as longitude and latitude for want of one too, and a raster
    // read in the .prj beside it.
    const std::optional<std::string> crs = crs_for(app, command, sides, path, found, planned);
    const bool assigned =
        found && crs && (found->validation.code == "no_crs" || found->assignedCrs || read_as_lon_lat(*found));
    if (assigned) found = inspect_path(app, path, crs);
    if (!found) {
        planned.settled = failed(found.error());
        return planned;
    }
    const InspectResult& result = *found;
    if (result.validation.code != "ok") {
        planned.settled = failed(validation_text(result.validation));
        planned.settled.detail = result.validation.detail;
        return planned;
    }
    if (!command.to && is_usable_as_is(result.kind)) {
        planned.settled = {JobStatus::ready, {}, 0,
                           in_quotes(planned.name) + " is already a " + kind_label(result.kind) +
                               "; pass --to to convert it anyway.",
                           0, {}};
        return planned;
    }
    const std::string format = command.to.value_or(result.outputs.front());
    if (std::ranges::find(result.outputs, format) == result.outputs.end()) {
        planned.settled = failed(in_quotes(planned.name) + " cannot be converted to " +
                                 format_label(format) + "; it converts to " +
                                 offered_list(result.outputs) + ".");
        return planned;
    }
    const fs::path absolute = fs::absolute(fs::path(path), ec);
    ConvertRequest request;
    request.id = planned.id;
    request.inputPath = ec ? path : absolute.string();
    request.kind = result.kind;
    request.outputFormat = format;
    request.outputDir = command.out ? *command.out : own_folder(ec ? fs::path(path) : absolute);
    request.reproject = command.reproject && format == "cog";
    request.webAligned = command.web_aligned && format == "cog";
    if (format == "pmtiles" || format == "mbtiles") {
        request.minZoom = command.min_zoom;
        request.maxZoom = command.max_zoom;
    }
    if (format == "pmtiles") request.rasterTiles = command.tiles;
    request.assignCrs = assigned ? crs : result.assignedCrs;
    if (!command.layers.empty() && result.kind == "vector") {
        for (const std::string& layer : command.layers) {
            if (std::ranges::none_of(result.layers, [&](const LayerSummary& l) { return l.name == layer; })) {
                planned.settled = failed(in_quotes(planned.name) + " has no vector layer " + in_quotes(layer) + ".");
                return planned;
            }
        }
        request.layers = command.layers;
    } else if (!command.layers.empty()) {
        planned.notes.push_back("--layer is not used: this input has no vector layers.");
    }
    if (command.crs && !assigned) planned.notes.push_back(unused_crs_note(*command.crs, result));
    if (auto note = unused_tiles_note(command.tiles, result.kind, format)) planned.notes.push_back(*note);
    if (format == "pmtiles" && command.max_zoom && is_raster(result.kind)) {
        if (auto note = enlarged_note(result, *command.max_zoom)) planned.notes.push_back(*note);
    }
    // The window asks its own question before replacing a file; here nothing
    // is replaced unless asked.
    const fs::path output = output_path(request);
    if (!command.force && fs::exists(fs::symlink_status(output, ec))) {
        planned.settled = failed(in_quotes(file_name(output.string())) +
                                 " exists; pass --force to replace it.");
        return planned;
    }
    planned.request = std::move(request);
    return planned;
}

// Two inputs of one batch that would write the same output (byte.tif and
// byte.mbtiles both make byte.pmtiles): the later one is not converted, so
// that no output of this batch replaces another.
void refuse_shared_outputs(std::vector<PlannedInput>& plan) {
    std::map<fs::path, const PlannedInput*> writers;
    for (PlannedInput& planned : plan) {
        if (!planned.request) continue;
        const fs::path output = output_path(*planned.request).lexically_normal();
        auto [it, fresh] = writers.emplace(output, &planned);
        if (fresh) continue;
        planned.settled = failed(in_quotes(planned.name) + " would write " + output.string() +
                                 ", which " + in_quotes(it->second->name) +
                                 " writes in this run; convert it with another --out.");
        planned.request.reset();
    }
}

// Every input inspected and planned on its own, --jobs at a time.
std::vector<PlannedInput> plan_each(const AppHandle& app, const BatchCommand& command, const RasterSideFiles& sides,
                                    const std::function<bool()>& stopped) {
    std::vector<PlannedInput> plan(command.paths.size());
    // Inspections run --jobs at a time too: each starts an engine.
    std::atomic<std::size_t> next{0};
    auto worker = [&] {
        for (std::size_t i; (i = next.fetch_add(1)) < plan.size();) {
            const std::string& path = command.paths[i];
            if (!stopped()) plan[i] = plan_input(app, command, sides, i, path);
            // Not inspected, or its inspection ended by the signal: cancelled, not failed.
            if (stopped()) plan[i] = {std::to_string(i + 1), path, file_name(path), std::nullopt,
                                      {JobStatus::cancelled, {}, 0, "cancelled", 0, {}}, {}};
        }
    };
    {
        std::vector<std::jthread> workers;
        for (std::size_t w = 1; w < std::min(command.jobs, plan.size()); ++w) workers.emplace_back(worker);
        worker();
    }
    return plan;
}

// --merge: every input inspected as for a conversion to the merge's format
// (each its own output left aside), then one request of them all. The first
// input that can't be a member settles the merge.
PlannedInput plan_merge(const AppHandle& app, const BatchCommand& command, std::vector<PlannedInput> members) {
    const MergeRequest merge{*command.merge, {}};
    PlannedInput planned{"1", *command.merge, *command.merge, std::nullopt, {}, {}};
    ConvertRequest request;
    for (PlannedInput& member : members) {
        if (!member.request) {
            planned.settled = member.settled;
            if (planned.settled.status == JobStatus::ready) planned.settled.status = JobStatus::failed;
            return planned;
        }
        if (!is_raster(member.request->kind)) {
            planned.settled = failed(member.name + " can't be merged: it is a " + kind_label(member.request->kind) +
                                     ", not a GeoTIFF raster.");
            return planned;
        }
        for (const std::string& note : member.notes) {
            if (std::ranges::find(planned.notes, note) == planned.notes.end()) planned.notes.push_back(note);
        }
        if (!request.merge) {
            request = *member.request;
            request.merge = merge;
        }
        request.merge->members.push_back(member.request->inputPath);
    }
    request.id = planned.id;
    std::error_code ec;
    const fs::path output = output_path(request);
    if (!command.force && fs::exists(fs::symlink_status(output, ec))) {
        planned.settled = failed(in_quotes(file_name(output.string())) + " exists; pass --force to replace it.");
        return planned;
    }
    planned.request = std::move(request);
    return planned;
}

}  // namespace

std::vector<PlannedInput> plan_batch(const AppHandle& app, const BatchCommand& given,
                                     const std::function<bool()>& stopped) {
    // A Shapefile's companions given with it (`convert roads.*`) are read with it.
    // A raster's .prj and .tfw given with it are read with it too.
    BatchCommand command = given;
    const RasterSideFiles sides = without_raster_sides(without_shapefile_parts(given.paths));
    command.paths = sides.paths;
    if (command.merge) {
        // Each member as if converted on its own to the merge's format,
        // whether or not its own output exists.
        for (const std::string& path : command.paths) {
            if (kind_of_extension(lower_extension(path)) != "geotiff") {
                return {{"1", *command.merge, *command.merge, std::nullopt,
                         failed(file_name(path) + " can't be merged: only GeoTIFF rasters can be."), {}}};
            }
        }
        BatchCommand each = command;
        each.merge.reset();
        each.force = true;
        if (!each.to) each.to = "cog";
        return {plan_merge(app, command, plan_each(app, each, sides, stopped))};
    }
    std::vector<PlannedInput> plan = plan_each(app, command, sides, stopped);
    refuse_shared_outputs(plan);
    return plan;
}

std::string kind_label(const std::string& kind) {
    static const std::map<std::string, std::string> labels = {
        {"mbtiles", "MBTiles"},
        {"cog", "Cloud-Optimized GeoTIFF"},
        {"geotiff", "GeoTIFF"},
        {"tpk", "Esri tile package (.tpk)"},
        {"tpkx", "Esri tile package (.tpkx)"},
        {"tileset", "3D Tiles folder"},
        {"tileset-zip", "3D Tiles (zipped)"},
        {"3tz", "3D Tiles archive (.3tz)"},
        {"las", "LAS point cloud"},
        {"laz", "LAZ point cloud"},
    };
    auto it = labels.find(kind);
    return it == labels.end() ? "file of unknown type" : it->second;
}

std::string format_label(const std::string& format) {
    if (format == "pmtiles") return "PMTiles";
    if (format == "3tz") return ".3tz";
    if (format == "cog") return "COG";
    if (format == "mbtiles") return "MBTiles";
    return format;
}

}  // namespace orvane::cli
