#include "convert/convert_file.hpp"

#include <sys/stat.h>

#include <system_error>

#include "base/progress.hpp"
#include "base/final_component.hpp"
#include "base/work_folder.hpp"
#include "convert/chains.hpp"
#include "convert/output_names.hpp"
#include "convert/pipeline.hpp"
#include "engines/engine_paths.hpp"
#include "inspect/assigned_crs.hpp"
#include "inspect/input_kind.hpp"
#include "inspect/special_file.hpp"

namespace orvane {

namespace {

namespace fs = std::filesystem;

// The longest file name Linux file systems take (NAME_MAX).
constexpr std::size_t kLongestName = 255;

std::expected<void, std::string> move_into_place(const OutputNames& names) {
    std::error_code ec;
    // A rename does not copy between file systems, so staging and output must lie on the same one
    // or this returns an error.
    fs::rename(names.staging, names.output, ec);
    if (!ec) return {};
    return std::unexpected("couldn't save the output: " + names.output_text + ": " + ec.message());
}

// Measured in the work folder, before the rename: once renamed, the output
// may already be another run's.
std::uint64_t size_or_zero(const fs::path& path) {
    struct stat info{};
    // lstat does not follow a symbolic link, so a link counts as 0 bytes, as do a folder and a
    // missing file.
    if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return 0;
    return static_cast<std::uint64_t>(info.st_size);
}

// The output path names the input file itself (the same file, however it is
// reached): a success would replace the input.
bool output_is_input(const std::string& input, const fs::path& output) {
    struct stat in{}, out{};
    // stat would read the path only up to the NUL and so look at a different, shorter one.
    if (input.find('\0') != std::string::npos) return false;
    // Device and inode together identify a file, so links to the input are caught as well. An
    // output that does not exist yet makes stat fail and passes.
    return ::stat(input.c_str(), &in) == 0 && ::stat(output.c_str(), &out) == 0 &&
           in.st_dev == out.st_dev && in.st_ino == out.st_ino;
}

// A merge takes two or more GeoTIFFs into one COG or PMTiles archive.
std::optional<std::string> merge_refusal(const MergeRequest& merge, const std::string& format) {
    if (format != "cog" && format != "pmtiles") {
        return "rasters are merged into one COG or one PMTiles archive, not into " + format + ".";
    }
    if (merge.members.size() < 2) return "merging needs two or more rasters.";
    if (const std::string fault = merge_name_fault(merge.name); !fault.empty()) return fault;
    for (const std::string& member : merge.members) {
        if (std::optional<std::string> special = special_file_refusal(member)) return special;
        if (kind_of_extension(lower_extension(member)) != "geotiff") {
            return file_name(member) + " can't be merged: only GeoTIFF rasters can be.";
        }
    }
    return std::nullopt;
}

// What is refused before any work starts, nothing is created or emitted.
std::optional<std::string> refusal(const ConvertRequest& request, const fs::path& output) {
    if (!choose_chain(request)) return unsupported_conversion(request);
    if (request.merge) {
        if (std::optional<std::string> refused = merge_refusal(*request.merge, request.outputFormat)) return refused;
    }
    if (std::optional<std::string> special = special_file_refusal(request.inputPath)) return special;
    if (const std::string name = output.filename().string(); name.size() > kLongestName) {
        return "the output\u2019s name would be " + std::to_string(name.size()) + " bytes long, more than the " +
               std::to_string(kLongestName) + " a file name can have: \u201C" + path_text(output.filename()) +
               "\u201D";
    }
    const std::vector<std::string> inputs =
        request.merge ? request.merge->members : std::vector<std::string>{request.inputPath};
    for (const std::string& input : inputs) {
        if (output_is_input(input, output)) {
            return "the output would replace the input: \u201C" + path_text(output) + "\u201D";
        }
    }
    // The chain follows the kind: it must be the one the path itself shows.
    if (std::optional<std::string> wrong = kind_mismatch(request.inputPath, request.kind)) return wrong;
    return std::nullopt;
}

struct Finished {
    StepResult result;
    std::uint64_t bytes = 0;
    std::string note = {};
};

Finished run_in(const AppHandle& app, EventSink& events, ConvertState& state,
                const ConvertRequest& request, const OutputNames& names) {
    std::string note;
    StepResult result = run_pipeline(app, events, state, request, names, gdal_envs(app), &note);
    if (!result) return {std::move(result)};
    const std::uint64_t bytes = size_or_zero(names.staging);
    return {move_into_place(names), bytes, std::move(note)};
}

}  // namespace

std::expected<ConvertResult, std::string> convert_file(const AppHandle& app, EventSink& events,
                                                       ConvertState& state,
                                                       const ConvertRequest& request) {
    // A cancel that came before the work began ends it before anything is
    // written. A run consumes the job's cancellation, however it ends.
    if (state.is_cancelled(request.id)) {
        state.clear_cancelled(request.id);
        return std::unexpected("cancelled");
    }
    const fs::path output = output_path(request);
    if (std::optional<std::string> refused = refusal(request, output)) {
        state.clear_cancelled(request.id);
        return std::unexpected(*refused);
    }
    // The coordinate system given for a raster is refused as its inspection
    // refuses it, whether or not the raster was inspected with it.
    if (request.kind == "geotiff" && request.assignCrs) {
        if (auto refused = assigned_crs_refusal(app, request.inputPath, *request.assignCrs)) {
            state.clear_cancelled(request.id);
            return std::unexpected(*refused);
        }
    }

    auto work = WorkFolder::create(request.outputDir, input_stem(request));
    Finished finished = work ? run_in(app, events, state, request, output_names(request, work->path()))
                             : Finished{std::unexpected(work.error())};
    if (work) work->remove();

    if (!finished.result) {
        state.clear_cancelled(request.id);
        return std::unexpected(finished.result.error());
    }
    state.clear_cancelled(request.id);
    emit(events, request.id, "Done", 1.0);
    return ConvertResult{path_text(output), finished.bytes, std::move(finished.note)};
}

}  // namespace orvane
