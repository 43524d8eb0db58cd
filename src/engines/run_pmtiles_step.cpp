#include <unistd.h>

#include "base/progress.hpp"
#include "engines/pick_error.hpp"
#include "engines/pmtiles_output.hpp"
#include "engines/text_paths.hpp"
#include "engines/step_process.hpp"
#include "engines/step_runner.hpp"

namespace orvane {

namespace {

constexpr std::size_t kChunk = 4096;

// Reads pmtiles' standard output to its end: each progress bar's percentage
// becomes an event, as long as it moves the stage forward.
class BarProgress {
public:
    BarProgress(EventSink& events, const std::string& id, const std::string& stage, double start,
                double span)
        : events_(events), id_(id), stage_(stage), start_(start), span_(span), shown_(start) {}

    void show(const std::vector<std::uint32_t>& percentages) {
        for (std::uint32_t p : percentages) {
            const double fraction = start_ + (std::min<std::uint32_t>(p, 100) / 100.0) * span_;
            if (fraction <= shown_) continue;
            shown_ = fraction;
            emit(events_, id_, stage_, fraction);
        }
    }

private:
    EventSink& events_;
    // Held by reference, so the caller's strings must outlive this object.
    const std::string& id_;
    const std::string& stage_;
    const double start_, span_;
    double shown_;
};

}  // namespace

StepResult run_pmtiles_step(const StepContext& step, const std::filesystem::path& program,
                            const std::vector<std::string>& args, const std::string& stage, StepSpan part) {
    EventSink& events = step.events;
    ConvertState& state = step.state;
    const std::string& id = step.id;
    const auto [start, span] = part;
    // Paths that are not UTF-8 would reach pmtiles as other paths.
    TextPaths text_paths;
    auto text_args = text_paths.spelled(args);
    if (!text_args) return std::unexpected(text_args.error());
    PmtilesOutput output;
    BarProgress bar(events, id, stage, start, span);
    auto ended = run_engine_step(events, state, id, program, *text_args, {}, stage, start,
                                 FollowedStream::standard_output, [&](EngineStream& stream) {
                                     char chunk[kChunk];
                                     for (;;) {
                                         const ssize_t n = stream.read(chunk, sizeof chunk);
                                         if (n <= 0) break;
                                         bar.show(output.append({chunk, static_cast<std::size_t>(n)}));
                                     }
                                     bar.show(output.finish());
                                 });
    if (!ended) return std::unexpected(ended.error());
    if (exited_cleanly(ended->status)) {
        emit(events, id, stage, start + span);
        return {};
    }
    // Standard error first, as for every engine; pmtiles says all on its
    // standard output, without its bars and log prefixes here.
    const std::string picked = pick_error(ended->other_text, output.text());
    return std::unexpected("pmtiles failed: " + picked + system_note(ended->other_text + output.text(), picked) +
                           ending_note(ended->status));
}

}  // namespace orvane
