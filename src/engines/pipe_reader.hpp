#pragma once
// A thread that reads one pipe to its end into a text. The thread owns the
// pipe and its text: if the reader is dropped without finish(), the thread
// goes on alone and closes the pipe when it reaches end of file.

#include <memory>
#include <string>
#include <thread>

#include "engines/unique_fd.hpp"

namespace orvane {

class PipeReader {
public:
    // Throws std::system_error when no thread can be started.
    explicit PipeReader(UniqueFd pipe);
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
