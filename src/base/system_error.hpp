#pragma once
// The words of a system error number.

#include <string>

namespace orvane {

// Text for a system error number, as strerror words it.
std::string system_error_text(int error);

}  // namespace orvane
