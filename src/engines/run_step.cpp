#include "base/progress.hpp"
#include "base/utf8.hpp"
#include "engines/output_tail.hpp"
#include "engines/pick_error.hpp"
#include "engines/pmtiles_output.hpp"
#include "engines/progress_scan.hpp"
#include "engines/step_process.hpp"
#include "engines/step_runner.hpp"

namespace orvane {

namespace {

constexpr std::size_t kStderrChunk = 4096;

// The program's file name when it is valid UTF-8 (such as "gdalwarp"), else "engine".
std::string engine_name(const std::filesystem::path& program) {
    const std::string name = program.filename().native();
    return !name.empty() && is_valid_utf8(name) ? name : "engine";
}

// The standard output that a failure message is chosen from: for pmtiles,
// which prints everything there, without its progress bars and log prefixes.
std::string output_for_error(const std::string& name, const std::string& output) {
    return name == "pmtiles" ? pmtiles_text(output) : output;
}

std::optional<double> largest_percentage(std::string_view text) {
    if (auto percent = max_percentage(text)) return *percent / 100.0;
    return std::nullopt;
}

// Reads standard error chunk by chunk to its end: each chunk's fraction (as
// `scan` reads it) becomes one progress event, and the text goes to the
// tail. With `forward_only`, a fraction below one already shown is dropped.
void follow_stderr(EngineStream& stream, EventSink& events, const std::string& id,
                   const std::string& stage, double start, double span, OutputTail& tail,
                   const ChunkProgress& scan, bool forward_only) {
    char chunk[kStderrChunk];
    double shown = 0.0;
    for (;;) {
        const ssize_t n = stream.read(chunk, sizeof chunk);
        if (n <= 0) return;
        const std::string text = utf8_lossy({chunk, static_cast<std::size_t>(n)});
        if (auto fraction = scan(text); fraction && (!forward_only || *fraction >= shown)) {
            shown = *fraction;
            emit(events, id, stage, start + *fraction * span);
        }
        tail.append(text);
    }
}

StepResult run_followed(const StepContext& step, const std::filesystem::path& program,
                        const std::vector<std::string>& args, const Envs& envs, const std::string& stage,
                        StepSpan part, const ChunkProgress& scan, bool forward_only) {
    EventSink& events = step.events;
    ConvertState& state = step.state;
    const std::string& id = step.id;
    const auto [start, span] = part;
    OutputTail stderr_tail;
    auto ended = run_engine_step(events, state, id, program, args, envs, stage, start,
                                 FollowedStream::standard_error, [&](EngineStream& stream) {
                                     follow_stderr(stream, events, id, stage, start, span, stderr_tail, scan,
                                                   forward_only);
                                 });
    if (!ended) return std::unexpected(ended.error());
    if (exited_cleanly(ended->status)) {
        emit(events, id, stage, start + span);
        return {};
    }
    const std::string name = engine_name(program);
    const std::string output = output_for_error(name, ended->other_text);
    const std::string picked = pick_error(stderr_tail.text(), output);
    return std::unexpected(name + " failed: " + picked + system_note(stderr_tail.text() + output, picked) +
                           ending_note(ended->status));
}

}  // namespace

StepResult run_step(const StepContext& step, const std::filesystem::path& program,
                    const std::vector<std::string>& args, const Envs& envs, const std::string& stage,
                    StepSpan part) {
    return run_followed(step, program, args, envs, stage, part, largest_percentage, false);
}

StepResult run_step_forward(const StepContext& step, const std::filesystem::path& program,
                            const std::vector<std::string>& args, const Envs& envs, const std::string& stage,
                            StepSpan part, const ChunkProgress& scan) {
    return run_followed(step, program, args, envs, stage, part, scan, true);
}

}  // namespace orvane
