#pragma once
// The shell facility's "open": hands a web address to the desktop's default
// browser. Only http and https addresses with a host are accepted, so that a
// page cannot make the desktop open local files or start programs.

#include <expected>
#include <string>
#include <string_view>

#include "platform/command_router.hpp"

namespace orvane::platform {

// The address as it is handed to the desktop, or why it is refused.
std::expected<std::string, std::string> check_openable_address(std::string_view address);

// Answers null once the desktop has taken the address, or the reason it was
// refused or could not be opened.
void open_address(std::string_view address, CommandReply reply);

}  // namespace orvane::platform
