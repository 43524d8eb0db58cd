#pragma once
// A rejection's sentence as the command line says it: the window's hint to
// drop a raster's .prj/.tfw in beside it becomes the option that does the
// same here.

#include <string>

#include "inspect/inspect_result.hpp"

namespace orvane::cli {

std::string validation_text(const Validation& validation);

}  // namespace orvane::cli
