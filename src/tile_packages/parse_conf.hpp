#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "tile_packages/scheme.hpp"

namespace orvane::tile_packages {

// Reads the cache configuration (conf.xml, already decoded as UTF-8). Missing
// or unreadable optional values take their defaults; only a document that is
// not well-formed XML, or that declares a document type, fails.
std::expected<Scheme, std::string> parse_conf(std::string_view text);

}  // namespace orvane::tile_packages
