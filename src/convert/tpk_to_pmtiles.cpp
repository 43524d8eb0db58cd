#include "convert/tpk_to_pmtiles.hpp"

#include <map>

#include "base/path_text.hpp"
#include "convert/mbtiles_archive_info.hpp"
#include "convert/zoom_levels.hpp"
#include "tile_packages/load_package.hpp"
#include "tile_packages/package_metadata.hpp"
#include "tile_packages/read_tiles.hpp"
#include "tile_packages/to_mbtiles.hpp"

namespace orvane {

namespace {

class WriterSink final : public tile_packages::TileSink {
public:
    WriterSink(pmtiles::Writer& writer, const std::optional<ZoomSpan>& keep) : writer_(writer), keep_(keep) {}

    std::expected<void, std::string> put(std::uint32_t z, std::uint32_t x, std::uint32_t y,
                                         tile_packages::Bytes data) override {
        if (keep_ && (z < static_cast<std::uint32_t>(keep_->min) || z > static_cast<std::uint32_t>(keep_->max))) {
            return {};
        }
        auto added = writer_.add(static_cast<int>(z), x, y,
                                 {reinterpret_cast<const char*>(data.data()), data.size()});
        if (!added) {
            failure_ = added.error();
            return std::unexpected("packing tile: " + added.error());
        }
        return {};
    }

    // What the writer refused, when it refused a tile.
    const std::string& failure() const { return failure_; }

private:
    pmtiles::Writer& writer_;
    const std::optional<ZoomSpan>& keep_;
    std::string failure_;
};

}  // namespace

std::expected<std::optional<ZoomSpan>, std::string> package_narrowing(const tile_packages::Package& package,
                                                                      std::optional<int> min_zoom,
                                                                      std::optional<int> max_zoom) {
    if (!min_zoom && !max_zoom) return std::nullopt;
    const ZoomSpan levels{static_cast<int>(package.levels.lowest), static_cast<int>(package.levels.highest)};
    auto kept = kept_levels(levels, min_zoom, max_zoom);
    if (!kept) return std::unexpected(kept.error());
    if (kept->min == levels.min && kept->max == levels.max) return std::nullopt;
    return *kept;
}

std::expected<std::string, std::string> tpk_to_pmtiles(const std::string& input, const std::filesystem::path& target,
                                                       const std::filesystem::path& work, const TpkPacking& packing) {
    auto package = tile_packages::load_package(input);
    if (!package) return std::unexpected(package.error());
    if (tile_packages::bundle_entries(*package).empty()) {
        return std::unexpected(tile_packages::no_bundles_message(*package));
    }
    auto narrowed = package_narrowing(*package, packing.min_zoom, packing.max_zoom);
    if (!narrowed) return std::unexpected(narrowed.error());
    const std::optional<ZoomSpan> keep = *narrowed;

    pmtiles::Writer writer({work});
    WriterSink sink(writer, keep);
    auto report = tile_packages::read_tiles(
        *package, sink,
        [&](std::size_t done, std::size_t total) {
            packing.reading(static_cast<double>(done) / static_cast<double>(total));
        },
        packing.cancelled);
    const std::string shown = "\u201C" + path_text(input) + "\u201D";
    // The writer's failure (the work folder full, say) is about packing, not about reading the package.
    if (!report && !sink.failure().empty()) return std::unexpected("couldn't pack " + shown + ": " + sink.failure());
    if (!report) return std::unexpected(report.error());
    if (report->tiles == 0) {
        return std::unexpected("no tiles could be read from this " + package->noun +
                               " (it may be empty or corrupt).");
    }

    std::map<std::string, std::string> rows;
    for (auto& [name, value] : tile_packages::package_metadata(input, *package, *report)) rows[name] = value;
    if (keep) {
        rows["minzoom"] = std::to_string(keep->min);
        rows["maxzoom"] = std::to_string(keep->max);
    }
    // The reader passes only PNG, JPEG and WebP images on.
    const pmtiles::ArchiveInfo info = archive_info(rows, std::nullopt);
    packing.writing(0.0);
    auto written = writer.finish(info, target, packing.writing, packing.cancelled);
    if (!written) {
        if (written.error() == "cancelled") return std::unexpected("cancelled");
        if (written.error() == "there are no tiles to write") {
            return std::unexpected("couldn't pack " + shown + ": no tile lies in the levels asked for.");
        }
        return std::unexpected("couldn't pack " + shown + ": " + written.error());
    }
    return tile_packages::read_note(*report);
}

}  // namespace orvane
