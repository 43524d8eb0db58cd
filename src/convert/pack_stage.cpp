#include "convert/pack_stage.hpp"

#include "base/progress.hpp"
#include "convert/mbtiles_to_pmtiles.hpp"

namespace orvane {

StepResult pack_pmtiles_stage(EventSink& events, ConvertState& state, const std::string& id,
                              const std::filesystem::path& mbtiles, const std::string& source,
                              const std::filesystem::path& target,
                              const std::filesystem::path& work, const std::optional<ZoomSpan>& keep,
                              const PackStage& stage) {
    if (state.is_cancelled(id)) return std::unexpected("cancelled");
    emit(events, id, stage.text, stage.start);
    double last = stage.start;
    const PackProgress progress{
        [&](double fraction) {
            const double at = stage.start + stage.span * fraction;
            if (at <= last) return;
            last = at;
            emit(events, id, stage.text, at);
        },
        [&] { return state.is_cancelled(id); }};
    return mbtiles_to_pmtiles(mbtiles, source, target, work, keep, progress);
}

}  // namespace orvane
