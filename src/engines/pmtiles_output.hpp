#pragma once
// The reader of what the pmtiles tool prints. Everything goes to its standard
// output: Go log lines ("2026/12/21 02:39:21 convert.go:158: Pass 1: ..."),
// a progress bar redrawn after carriage returns
// ("\r  45% |████   | (313/697, 14317 it/s) [0s:0s]", the last one without
// its "[...]"), and a failure's log line written straight after the last bar
// with no line end between them. The reader splits the output at carriage
// returns and line feeds, takes the bars and the log prefixes out wherever
// they stand in a line, and keeps the rest, line by line, for the failure
// message; the bars' percentages are handed to the caller as they come.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engines/output_tail.hpp"

namespace orvane {

class PmtilesOutput {
public:
    // A line grows no longer than this; more is read as a line of its own
    // (split before a character, never inside one).
    static constexpr std::size_t kLongestLine = 65536;

    // Reads the next piece of output and answers the percentages (0 to 100)
    // of the progress bars in the lines it completed, in order. A bar counts
    // once its line has ended, that is when the next redraw begins.
    std::vector<std::uint32_t> append(std::string_view bytes);
    // The output has ended: its last line counts even without a line end.
    std::vector<std::uint32_t> finish();

    // The lines without bars and log prefixes, white space trimmed, empty
    // ones left out, each ended by "\n"; the last 2000 bytes or so, in whole
    // lines (OutputTail).
    const std::string& text() const { return text_.text(); }

private:
    void end_line(std::vector<std::uint32_t>& percentages);
    void split_long_line(std::vector<std::uint32_t>& percentages);

    std::string line_;
    OutputTail text_;
};

// The text of a whole output, as PmtilesOutput keeps it.
std::string pmtiles_text(std::string_view output);

}  // namespace orvane
