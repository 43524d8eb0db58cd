#include "base/progress.hpp"
#include "base/utf8.hpp"
#include "engines/line_reader.hpp"
#include "engines/output_tail.hpp"
#include "engines/pick_error.hpp"
#include "engines/step_process.hpp"
#include "engines/step_runner.hpp"

namespace orvane {

namespace {

// How much of the end of standard error the failure message is chosen from.
constexpr std::size_t kErrorWindow = 4000;

// Hands standard output line by line to the handler until its end or a read
// error. A line that is not UTF-8 is left out; the reading goes on, so that
// the engine's next line does not meet a closed pipe.
void follow_stdout(EngineStream& stream, EventSink& events, const std::string& id, double start,
                   double end, const LineHandler& on_line, OutputTail& tail) {
    LineReader reader(stream);
    std::string line;
    while (reader.next(line)) {
        if (!is_valid_utf8(line)) continue;
        if (auto progress = on_line(line)) {
            emit(events, id, progress->first, start + clamp_fraction(progress->second) * (end - start));
        }
        line.push_back('\n');
        tail.append(line);
    }
}

}  // namespace

StepResult run_step_lines(const StepContext& step, const std::filesystem::path& program,
                          const std::vector<std::string>& args, const Envs& envs, const std::string& stage,
                          StepSpan part, const LineHandler& on_line) {
    EventSink& events = step.events;
    ConvertState& state = step.state;
    const std::string& id = step.id;
    const double start = part.start;
    const double end = part.start + part.span;
    OutputTail stdout_tail;
    auto ended = run_engine_step(events, state, id, program, args, envs, stage, start,
                                 FollowedStream::standard_output, [&](EngineStream& stream) {
                                     follow_stdout(stream, events, id, start, end, on_line, stdout_tail);
                                 });
    if (!ended) return std::unexpected(ended.error());
    if (exited_cleanly(ended->status)) {
        emit(events, id, stage, end);
        return {};
    }
    const std::string errors = whole_lines_tail(ended->other_text, kErrorWindow);
    const std::string picked = pick_error(errors, stdout_tail.text());
    return std::unexpected("point-cloud tiler failed: " + picked + system_note(errors + stdout_tail.text(), picked) +
                           ending_note(ended->status));
}

}  // namespace orvane
