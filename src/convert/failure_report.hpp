#pragma once
// A conversion's failure text turned into what the user is told: the
// sentence about their file (when a row of the failure sentences knows the
// text) with the text itself behind it.

#include <string>

#include "convert/request.hpp"

namespace orvane {

// Looks at the output folder's free space and at whether the input is still
// there: both say more than some engines' words.
// "cancelled" and texts no row knows keep the text as the message (a sentence
// of our own with a capital first letter); the detail is always the text.
Failure conversion_failure(const ConvertRequest& request, const std::string& text);

}  // namespace orvane
