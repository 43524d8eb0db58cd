/*
 * Joins buffered pieces of the stream into lines and refills the buffer only once begin_ has
 * caught up with end_, so bytes after a newline wait there for the next call.
 */
#include "engines/line_reader.hpp"

#include <cstring>

namespace orvane {

LineReader::Fill LineReader::fill() {
    const ssize_t n = stream_.read(buffer_, sizeof buffer_);
    if (n < 0) return Fill::error;
    if (n == 0) return Fill::end;
    begin_ = 0;
    end_ = static_cast<std::size_t>(n);
    return Fill::data;
}

bool LineReader::next(std::string& line) {
    line.clear();
    // Tells an unfinished last line, which is still returned, from an end with nothing before it.
    bool any = false;
    for (;;) {
        if (begin_ == end_) {
            const Fill filled = fill();
            if (filled == Fill::error) return false;
            if (filled == Fill::end) break;
        }
        any = true;
        const char* start = buffer_ + begin_;
        const void* newline = std::memchr(start, '\n', end_ - begin_);
        if (newline != nullptr) {
            const std::size_t length = static_cast<const char*>(newline) - start;
            line.append(start, length);
            begin_ += length + 1;
            // Tested on the joined line, so a "\r" that closed one buffer is dropped even when its
            // "\n" opens the next.
            if (line.ends_with('\r')) line.pop_back();
            return true;
        }
        line.append(start, end_ - begin_);
        begin_ = end_;
    }
    return any;
}

}  // namespace orvane
