#pragma once
// The records that cross the bridge for conversions: what convert_file is
// asked to do and what it answers.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace orvane {

// The single argument `req` of convert_file.
struct ConvertRequest {
    std::string id;
    std::string inputPath;
    std::string kind;
    std::string outputFormat;
    std::string outputDir;
    bool reproject = false;
    // Optional: the zoom levels to write (nothing: the input's own range) and
    // the coordinate system given to an input that has none, as "EPSG:n".
    std::optional<int> minZoom{};
    std::optional<int> maxZoom{};
    std::optional<std::string> assignCrs{};
};

// The highest zoom level a request may name.
inline constexpr int kMaxRequestZoom = 24;

// The answer of convert_file.
struct ConvertResult {
    std::string outputPath;
    std::uint64_t outputBytes = 0;
    // A sentence about the input the conversion had to leave out or mend
    // ("3 damaged tiles were left out."), or "".
    std::string note = {};
};

// {"outputPath", "outputBytes"} in that order, then "note" when there is one.
nlohmann::ordered_json to_json(const ConvertResult& result);

}  // namespace orvane
