// Lines of an engine's output as the step runner reads them from its pipe,
// against a plain split of the same bytes. The input, repeated as many times
// as its first byte says, makes streams longer than the reader's buffer, so
// that line ends and "\r\n" pairs fall on its edges.

#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "base/unique_fd.hpp"
#include "engines/engine_stream.hpp"
#include "engines/line_reader.hpp"
#include "fuzz_check.hpp"

namespace {

std::vector<std::string> plain_lines(std::string_view text) {
    std::vector<std::string> lines;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string line(text.substr(0, end));
        if (end != std::string_view::npos && line.ends_with('\r')) line.pop_back();
        lines.push_back(std::move(line));
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    int fds[2];
    FUZZ_CHECK(::pipe2(fds, O_CLOEXEC) == 0);
    // Within the pipe's capacity, so that the whole stream is written before reading.
    const int capacity = ::fcntl(fds[1], F_GETPIPE_SZ);
    FUZZ_CHECK(capacity > 0);

    orvane::fuzz::InputPieces input(orvane::fuzz::as_text(data, size));
    const unsigned repeats = input.byte() % 32 + 1;
    std::string stream;
    for (unsigned i = 0; i < repeats; ++i) stream.append(input.rest());
    if (stream.size() > static_cast<std::size_t>(capacity)) stream.resize(capacity);

    FUZZ_CHECK(::write(fds[1], stream.data(), stream.size()) == static_cast<ssize_t>(stream.size()));
    ::close(fds[1]);

    orvane::EngineStream pipe{orvane::UniqueFd(fds[0])};
    orvane::LineReader reader(pipe);
    std::vector<std::string> lines;
    for (std::string line; reader.next(line);) lines.push_back(line);
    FUZZ_CHECK(lines == plain_lines(stream));
    return 0;
}
