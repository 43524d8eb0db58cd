#include "convert/raster_mosaic.hpp"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <optional>
#include <thread>

#include "base/final_component.hpp"
#include "base/progress.hpp"
#include "convert/mosaic_vrt.hpp"
#include "convert/parallel_steps.hpp"
#include "engines/gdalinfo_json.hpp"

namespace orvane {

namespace {

namespace fs = std::filesystem;
using Args = std::vector<std::string>;
const std::string kStage(kBuildingMosaic);

std::string num(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.17g", v);
    return text;
}

std::string absolute_text(const std::string& path) {
    std::error_code ec;
    const fs::path whole = fs::absolute(fs::path(path), ec);
    return ec ? path : whole.string();
}

// gdalinfo about every member, several at once (each answer takes a process
// start, which dominates for small files); the first failure, or
// "cancelled", ends it.
std::expected<std::vector<MosaicMember>, std::string> describe_members(const AppHandle& app,
                                                                       const StepContext& context,
                                                                       const std::vector<std::string>& paths,
                                                                       const Envs& env, StepSpan part) {
    std::vector<std::optional<std::expected<MosaicMember, std::string>>> found(paths.size());
    std::atomic<std::size_t> next{0}, done{0};
    std::atomic<bool> stop{false};
    auto work = [&] {
        for (std::size_t i = next++; i < paths.size() && !stop; i = next++) {
            if (context.state.is_cancelled(context.id)) {
                stop = true;
                return;
            }
            const std::string path = absolute_text(paths[i]);
            auto info = gdalinfo_json(app, engine_path_arg(path), env);
            if (!info) {
                found[i] = std::unexpected(file_name(paths[i]) + " can't be read for the merge.\n" + info.error());
                stop = true;
            } else {
                found[i] = mosaic_member(*info, path, file_name(paths[i]));
                if (!*found[i]) stop = true;
            }
            emit(context.events, context.id, kStage,
                 part.start + part.span * 0.5 * static_cast<double>(++done) / static_cast<double>(paths.size()));
        }
    };
    const int workers = std::clamp<int>(available_cpus(), 1, static_cast<int>(std::min<std::size_t>(paths.size(), 8)));
    {
        std::vector<std::jthread> pool;
        for (int i = 1; i < workers; ++i) pool.emplace_back(work);
        work();
    }
    if (context.state.is_cancelled(context.id)) return std::unexpected("cancelled");
    std::vector<MosaicMember> members;
    for (auto& one : found) {
        if (one && !*one) return std::unexpected(one->error());
    }
    for (auto& one : found) {
        if (!one) return std::unexpected("cancelled");
        members.push_back(std::move(**one));
    }
    return members;
}

std::expected<void, std::string> write_text(const fs::path& file, const std::string& text) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (!out) return std::unexpected("couldn't write “" + file.string() + "” in the work folder");
    return {};
}

// A member in another coordinate system (or on a turned grid) as a warped
// virtual raster on the reference's grid: at the mosaic's resolution, its
// box widened to whole pixels of the reference, an alpha band where it has
// no nodata value of its own.
std::expected<MosaicMember, std::string> warped_member(const AppHandle& app, const StepContext& context,
                                                       const MosaicMember& member, const fs::path& srs_file,
                                                       const std::array<double, 2>& res, const MosaicMember& ref,
                                                       const fs::path& out, const Envs& env, StepSpan part) {
    const fs::path gdalwarp = gdal_bin(app, "gdalwarp");
    Args base{"-of", "VRT", "-t_srs", engine_path_arg(srs_file.string()), "-r", "bilinear",
              "-tr", num(res[0]), num(res[1])};
    if (!member.has_alpha() && !member.has_nodata()) base.push_back("-dstalpha");
    const std::string out_arg = engine_path_arg(out.string());
    auto run = [&](const Args& extra) {
        Args args = base;
        args.insert(args.end(), extra.begin(), extra.end());
        args.insert(args.end(), {"-overwrite", engine_path_arg(member.path), out_arg});
        return run_step(context, gdalwarp, args, env, kStage, part);
    };
    const std::string refused =
        member.name + " can't be merged: it could not be warped onto the first raster's coordinate system.\n";
    if (auto r = run({}); !r) return std::unexpected(r.error() == "cancelled" ? r.error() : refused + r.error());
    auto first = gdalinfo_json(app, out_arg, env);
    if (!first) return std::unexpected(refused + first.error());
    auto placed = mosaic_member(*first, out.string(), member.name);
    if (!placed) return placed;
    const std::array<double, 4> box = snapped_box(
        {placed->geo[0], placed->geo[3] + placed->height * placed->geo[5],
         placed->geo[0] + placed->width * placed->geo[1], placed->geo[3]},
        ref, res);
    if (auto r = run({"-te", num(box[0]), num(box[1]), num(box[2]), num(box[3])}); !r) {
        return std::unexpected(r.error() == "cancelled" ? r.error() : refused + r.error());
    }
    auto info = gdalinfo_json(app, out_arg, env);
    if (!info) return std::unexpected(refused + info.error());
    return mosaic_member(*info, out.string(), member.name);
}

}  // namespace

std::expected<std::string, std::string> build_mosaic(const AppHandle& app, const StepContext& context,
                                                     const std::vector<std::string>& paths, const fs::path& work,
                                                     const Envs& gdal_env, StepSpan part) {
    emit(context.events, context.id, kStage, part.start);
    auto members = describe_members(app, context, paths, gdal_env, part);
    if (!members) return std::unexpected(members.error());
    const std::size_t reference = mosaic_reference(*members);
    if (auto refused = mosaic_refusal(*members, reference)) return std::unexpected(*refused);
    const MosaicMember ref = (*members)[reference];

    const fs::path folder = fs::absolute(work);
    const std::array<double, 2> res = mosaic_resolution(*members, ref);
    const fs::path srs_file = folder / "mosaic.wkt";
    bool srs_written = false;
    for (std::size_t i = 0; i < members->size(); ++i) {
        MosaicMember& m = (*members)[i];
        if (!needs_warp(m, ref)) continue;
        if (!srs_written) {
            if (auto w = write_text(srs_file, ref.wkt); !w) return std::unexpected(w.error());
            srs_written = true;
        }
        const fs::path out = folder / ("member_" + std::to_string(i) + ".vrt");
        const StepSpan at{part.start + part.span * (0.5 + 0.5 * static_cast<double>(i) / members->size()), 0.0};
        auto warped = warped_member(app, context, m, srs_file, res, ref, out, gdal_env, at);
        if (!warped) return std::unexpected(warped.error());
        m = std::move(*warped);
    }
    const fs::path vrt = folder / "mosaic.vrt";
    if (auto w = write_text(vrt, mosaic_vrt(*members, ref, mosaic_grid(*members, ref))); !w) {
        return std::unexpected(w.error());
    }
    emit(context.events, context.id, kStage, part.start + part.span);
    return engine_path_arg(vrt.string());
}

}  // namespace orvane
