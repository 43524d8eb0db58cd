#pragma once
// What run_step and run_step_lines share: the checks before an engine
// starts, the start event, its start and registration under the job's id in
// ConvertState, the reading of both streams, and its end (unregistration,
// the wait and the last cancellation check).

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/event_sink.hpp"
#include "engines/convert_state.hpp"
#include "engines/engine_paths.hpp"
#include "engines/engine_stream.hpp"

namespace orvane {

// "engine not found: ..." when nothing exists at the path.
std::optional<std::string> missing_engine(const std::filesystem::path& program);

// The stream that the calling thread follows piece by piece; the other one is
// read whole by a reader thread.
enum class FollowedStream { standard_output, standard_error };

struct EndedStep {
    int status;              // the wait status
    std::string other_text;  // the stream the reader thread read; empty when not UTF-8
};

// Runs one engine step up to the point where its outcome is known: fails with
// "engine not found: ...", "cancelled" (before the start, when its
// registration vanished, or once the engine has ended), "failed to start ..."
// or "wait failed: ..."; emits `stage` at `start` just before the engine
// starts; hands the followed stream to `follow`, which reads it to its end.
// The engine is registered under `id` by its process group from its start
// until it has exited; its group is killed when it is reaped.
std::expected<EndedStep, std::string> run_engine_step(EventSink& events, ConvertState& state,
                                                      const std::string& id,
                                                      const std::filesystem::path& program,
                                                      const std::vector<std::string>& args,
                                                      const Envs& envs, const std::string& stage,
                                                      double start, FollowedStream followed,
                                                      const std::function<void(EngineStream&)>& follow);

// True for a wait status of a normal exit with status 0.
bool exited_cleanly(int status);

// " (killed by signal 9 (SIGKILL))" for an engine a signal ended, else "":
// appended to its failure text, which may say nothing about it.
std::string ending_note(int status);

// " (No space left on device)" when the engine's whole output holds one of
// the system's error texts that the line chosen for its failure lacks: an
// engine often says why on one line and that it failed on the next.
std::string system_note(std::string_view whole, std::string_view picked);

}  // namespace orvane
