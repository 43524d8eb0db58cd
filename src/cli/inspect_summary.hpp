#pragma once
// An inspection result written for a person at a terminal.

#include <string>

#include "inspect/inspect_result.hpp"

namespace orvane::cli {

// Several lines, the first naming the input, its kind and the verdict.
std::string inspect_summary(const std::string& path, const InspectResult& result);

}  // namespace orvane::cli
