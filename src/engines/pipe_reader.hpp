#pragma once
// A thread that reads one engine stream to its end into a text. The thread
// owns the stream and its text: if the reader is dropped without finish(),
// the thread goes on alone and closes the pipe when the stream ends.

#include <memory>
#include <string>
#include <thread>

#include "engines/engine_stream.hpp"

namespace orvane {

class PipeReader {
public:
    // Throws std::system_error when no thread can be started.
    explicit PipeReader(EngineStream stream);
    PipeReader(const PipeReader&) = delete;
    PipeReader& operator=(const PipeReader&) = delete;
    ~PipeReader();

    // Waits for end of file (or a read error, which keeps what was read) and
    // answers the bytes; empty when the thread could not keep them.
    std::string finish();

private:
    struct Shared;
    std::shared_ptr<Shared> shared_;
    std::thread thread_;
};

}  // namespace orvane
