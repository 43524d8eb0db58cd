#pragma once
// The strict number readings of conf.xml values and bundle names: the whole
// text must be the number, with at most one leading "+".

#include <cstdint>
#include <optional>
#include <string_view>

namespace orvane::tile_packages {

// Unsigned 32-bit integer in base 10 or 16; one leading "+" allowed, no "-".
std::optional<std::uint32_t> read_u32(std::string_view text, int base = 10);

// Signed 64-bit decimal integer with an optional "+" or "-".
std::optional<std::int64_t> read_i64(std::string_view text);

// Decimal floating-point number with an optional sign; "inf" and "nan" read
// as themselves (callers that need finite values check for them).
std::optional<double> read_f64(std::string_view text);

}  // namespace orvane::tile_packages
