#pragma once
// Lines of an engine stream through an 8192-byte buffer. A line ends at
// "\n"; the "\n" and a "\r" before it are not part of it. The last line may
// lack its "\n".

#include <cstddef>
#include <string>

#include "engines/engine_stream.hpp"

namespace orvane {

class LineReader {
public:
    explicit LineReader(EngineStream& stream) : stream_(stream) {}

    // False at end of file or on a read error; a read error also drops the
    // partial line read before it.
    bool next(std::string& line);

private:
    enum class Fill { data, end, error };
    Fill fill();

    EngineStream& stream_;
    char buffer_[8192];
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
};

}  // namespace orvane
