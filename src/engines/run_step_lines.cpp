#include "app/progress.hpp"
#include "engines/line_reader.hpp"
#include "engines/output_tail.hpp"
#include "engines/pick_error.hpp"
#include "engines/step_process.hpp"
#include "engines/step_runner.hpp"
#include "engines/utf8.hpp"

namespace orvane {

namespace {

constexpr std::size_t kErrorWindow = 4000;

// The last 4000 bytes, or the whole text when those would start inside a character.
std::string_view last_bytes(std::string_view text) {
    if (text.size() <= kErrorWindow) return text;
    const std::string_view last = text.substr(text.size() - kErrorWindow);
    return is_utf8_continuation(last.front()) ? text : last;
}

// Hands standard output line by line to the handler until its end, a read
// error or a line that is not UTF-8.
void follow_stdout(EngineStream& stream, EventSink& window, const std::string& id, double start,
                   double end, const LineHandler& on_line, OutputTail& tail) {
    LineReader reader(stream);
    std::string line;
    while (reader.next(line)) {
        if (!is_valid_utf8(line)) return;
        if (auto progress = on_line(line)) {
            emit(window, id, progress->first, start + clamp_fraction(progress->second) * (end - start));
        }
        line.push_back('\n');
        tail.append(line);
    }
}

}  // namespace

StepResult run_step_lines(EventSink& window, ConvertState& state, const std::string& id,
                          const std::filesystem::path& program,
                          const std::vector<std::string>& args, const Envs& envs,
                          const std::string& stage, double start, double end,
                          const LineHandler& on_line) {
    OutputTail stdout_tail;
    auto ended = run_engine_step(window, state, id, program, args, envs, stage, start,
                                 FollowedStream::standard_output, [&](EngineStream& stream) {
                                     follow_stdout(stream, window, id, start, end, on_line, stdout_tail);
                                 });
    if (!ended) return std::unexpected(ended.error());
    if (exited_cleanly(ended->status)) {
        emit(window, id, stage, end);
        return {};
    }
    return std::unexpected("point-cloud tiler failed: " +
                           pick_error(last_bytes(ended->other_text), stdout_tail.text()));
}

}  // namespace orvane
