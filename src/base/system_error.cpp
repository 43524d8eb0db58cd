#include "base/system_error.hpp"

#include <cstring>

namespace orvane {

std::string system_error_text(int error) {
    char buffer[256];
    return ::strerror_r(error, buffer, sizeof buffer);  // the GNU form answers the text
}

}  // namespace orvane
