#include "convert/output_names.hpp"

#include <system_error>

#include "base/ascii_case.hpp"
#include "base/final_component.hpp"
#include "base/utf8.hpp"
#include "engines/engine_paths.hpp"

namespace orvane {

namespace {

std::optional<std::string> utf8_or_none(std::optional<std::string_view> text) {
    if (!text || text->empty() || !is_valid_utf8(*text)) return std::nullopt;
    return std::string(*text);
}

// A path that cannot be looked at (a loop of links, a folder we may not
// enter) is no regular file.
bool is_regular_file_quietly(std::string_view path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(std::filesystem::path(path), ec);
}

// The folder a tileset comes from: the parent of a "tileset.json" root file,
// otherwise the input itself.
std::string tileset_base(std::string_view input) {
    std::optional<std::string_view> name = final_component(input);
    if (name && equals_ascii_nocase(*name, "tileset.json") && is_regular_file_quietly(input)) {
        name = final_component(input.substr(0, name->data() - input.data()));
    }
    return utf8_or_none(name).value_or("tileset");
}

std::string cog_extension(std::string_view input) {
    std::optional<std::string_view> name = final_component(input);
    if (!name) return "tif";
    std::optional<std::string_view> ext = split_name(*name).extension;
    return ext && ascii_lower(*ext) == "tiff" ? "tiff" : "tif";
}

// The final component without its extension, if it is valid UTF-8.
std::optional<std::string> file_stem(std::string_view path) {
    std::optional<std::string_view> name = final_component(path);
    if (!name) return std::nullopt;
    return utf8_or_none(split_name(*name).stem);
}

// The staging file's name in the work folder: short and fixed, so that no
// input name, however long, makes a name there too long; the output's
// extension is kept for the engines that read it.
std::string staging_name(std::string_view name) {
    NameParts parts = split_name(name);
    if (!parts.extension) return "output";
    return "output." + std::string(*parts.extension);
}

// A merge's output: its name, with the format's extension unless the name
// already ends in it.
std::string merged_output_name(const MergeRequest& merge, const std::string& format) {
    const std::string extension = lower_extension(merge.name);
    if (format == "cog") return extension == "tif" || extension == "tiff" ? merge.name : merge.name + ".tif";
    return extension == format ? merge.name : merge.name + "." + format;
}

}  // namespace

std::string merge_name_fault(std::string_view name) {
    if (name.empty()) return "the merged output needs a name.";
    if (!is_valid_utf8(name)) return "the merged output's name is not valid UTF-8 text.";
    if (name == "." || name == "..") return "the merged output can't be named \u201C" + std::string(name) + "\u201D.";
    for (unsigned char c : name) {
        if (c == '/' || c == '\\') {
            return "the merged output's name \u201C" + std::string(name) +
                   "\u201D holds a slash: give a file name, and choose the folder as the output folder.";
        }
        if (c < 0x20 || c == 0x7f) return "the merged output's name holds a control character.";
    }
    return {};
}

std::string output_name(const ConvertRequest& request) {
    const std::string& format = request.outputFormat;
    if (request.merge) return merged_output_name(*request.merge, format);
    if (format == "3tz") {
        if (request.kind == "tileset") return tileset_base(request.inputPath) + ".3tz";
        std::string stem = file_stem(request.inputPath).value_or("tileset");
        return stem + (request.kind == "3tz" ? "_repack.3tz" : ".3tz");
    }
    std::string stem = file_stem(request.inputPath).value_or("output");
    if (format == "cog") return stem + "_cog." + cog_extension(request.inputPath);
    return stem + "." + format;
}

std::filesystem::path output_path(const ConvertRequest& request) {
    const std::string name = output_name(request);
    const std::filesystem::path plain = std::filesystem::path(request.outputDir) / name;
    std::error_code error;
    if (!request.keepBoth || !std::filesystem::exists(std::filesystem::symlink_status(plain, error))) return plain;
    const std::size_t dot = name.rfind('.');
    const std::string base = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
    const std::string extension = dot == std::string::npos || dot == 0 ? "" : name.substr(dot);
    for (int n = 2;; ++n) {
        std::filesystem::path next = std::filesystem::path(request.outputDir) / (base + " (" + std::to_string(n) + ")" + extension);
        if (!std::filesystem::exists(std::filesystem::symlink_status(next, error))) return next;
    }
}

std::string input_stem(const ConvertRequest& request) {
    if (request.merge) {
        const std::string_view stem = split_name(request.merge->name).stem;
        return stem.empty() ? "output" : std::string(stem);
    }
    return file_stem(request.inputPath).value_or("output");
}

OutputNames output_names(const ConvertRequest& request, const std::filesystem::path& work) {
    const std::string name = output_name(request);
    const std::string stem = input_stem(request);
    OutputNames names;
    names.output = output_path(request);
    names.output_text = path_text(names.output);
    names.work = work;
    names.staging = work / staging_name(name);
    names.temp_raster = work / "raster.tif";
    names.temp_mbtiles = work / "tiles.mbtiles";
    names.point_cloud_work = work / "points";
    names.temp_parts = work / "parts";
    names.stem = stem;
    return names;
}

}  // namespace orvane
