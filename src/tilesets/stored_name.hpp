#pragma once

#include <string>
#include <string_view>

namespace orvane::tilesets {

// The name as 3TZ readers look it up: "\" read as "/", leading "/" dropped.
// Stored in this form, the index's digest of the stored name is the digest
// a reader computes.
std::string stored_name(std::string_view name);

}  // namespace orvane::tilesets
