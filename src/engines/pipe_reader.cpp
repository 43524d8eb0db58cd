/*
 * Moves the stream into a state block that the reader and its thread both hold, so the thread can
 * outlive the reader. The block has no lock: finish() looks at bytes and lost only after joining
 * the thread.
 */
#include "engines/pipe_reader.hpp"

namespace orvane {

struct PipeReader::Shared {
    explicit Shared(EngineStream s) : stream(std::move(s)) {}

    EngineStream stream;
    std::string bytes;
    bool lost = false;

    void read_to_end() {
        char buffer[65536];
        try {
            for (;;) {
                const ssize_t n = stream.read(buffer, sizeof buffer);
                if (n <= 0) break;
                bytes.append(buffer, static_cast<std::size_t>(n));
            }
        } catch (...) {
            // Out of memory: what was read cannot be kept.
            lost = true;
            // Swapping gives the memory back, where clear() may keep the capacity.
            std::string().swap(bytes);
        }
        stream.close();
    }
};

PipeReader::PipeReader(EngineStream stream) : shared_(std::make_shared<Shared>(std::move(stream))) {
    thread_ = std::thread([shared = shared_] { shared->read_to_end(); });
}

PipeReader::~PipeReader() {
    // Destroying a thread that is still joinable would terminate the program.
    if (thread_.joinable()) thread_.detach();
}

std::string PipeReader::finish() {
    if (thread_.joinable()) thread_.join();
    if (shared_->lost) return {};
    return std::move(shared_->bytes);
}

}  // namespace orvane
