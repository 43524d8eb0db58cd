#pragma once
// Names that are plain text, and how a name that is not is shown in a
// message: every byte of it visible, nothing that moves the cursor or ends
// the line.

#include <string>
#include <string_view>

namespace orvane {

// True for valid UTF-8 without control characters (U+0000-U+001F, U+007F,
// U+0080-U+009F).
bool is_plain_name(std::string_view name);

// The name with each control character and each byte that is not part of a
// valid UTF-8 character written as an escape: \xNN for single bytes (C0
// controls, DEL, invalid bytes), \u00NN for C1 controls.
std::string escaped_name(std::string_view name);

}  // namespace orvane
