#pragma once
// Gzip for the directories and metadata of an archive (libdeflate).

#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace orvane::pmtiles {

std::string gzip(std::string_view bytes);

// The gzip of `bytes` when it takes at most `limit` bytes.
std::optional<std::string> gzip_within(std::string_view bytes, std::size_t limit);

// The bytes of one gzip member, at most `limit` of them.
std::expected<std::string, std::string> gunzip(std::string_view bytes, std::size_t limit);

}  // namespace orvane::pmtiles
