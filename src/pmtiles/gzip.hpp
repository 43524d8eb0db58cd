#pragma once
// Gzip for the directories and metadata of an archive (libdeflate).

#include <expected>
#include <string>
#include <string_view>

namespace orvane::pmtiles {

std::string gzip(std::string_view bytes);

// The bytes of one gzip member, at most `limit` of them.
std::expected<std::string, std::string> gunzip(std::string_view bytes, std::size_t limit);

}  // namespace orvane::pmtiles
