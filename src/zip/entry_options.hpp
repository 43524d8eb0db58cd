#pragma once
// The check of an entry's options shared by every way of adding an entry.

#include <expected>
#include <string>

#include "zip/writer.hpp"

namespace orvane::zip {

std::expected<void, std::string> check_options(const EntryOptions& options);

}  // namespace orvane::zip
