#include "cli/diagnostics.hpp"

#include <cstdio>
#include <string>

#include "base/text_trim.hpp"

namespace orvane::cli {

void tell(std::string_view text) {
    const std::string prefix = std::string(kProgramName) + ": ";
    // An engine's text of several lines keeps them, each marked as ours.
    std::string lines = prefix;
    for (char c : trim_whitespace(text)) lines += c == '\n' ? "\n" + prefix + "  " : std::string(1, c);
    lines += '\n';
    // One write: stdio locks the stream for the call.
    std::fwrite(lines.data(), 1, lines.size(), stderr);
    std::fflush(stderr);
}

}  // namespace orvane::cli
