#include "engines/failure_sentence.hpp"

#include "base/size_text.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <regex>
#include <span>

namespace orvane {

namespace {

std::string lower(std::string_view text) {
    std::string out(text);
    std::ranges::transform(out, out.begin(), [](unsigned char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : static_cast<char>(c);
    });
    return out;
}

bool has_any(std::string_view lowered, std::span<const std::string_view> phrases) {
    return std::ranges::any_of(phrases, [&](std::string_view p) { return lowered.find(p) != std::string_view::npos; });
}

std::string quoted(std::string_view name) { return "\u201C" + std::string(name) + "\u201D"; }

// Control characters that came from the text or a name (a line break is
// allowed in a file name) shown as "?": the sentence stays one line.
std::string one_line(std::string sentence) {
    std::ranges::replace_if(sentence, [](unsigned char c) { return c < 0x20 || c == 0x7F; }, '?');
    return sentence;
}

// The input as the sentence names it.
std::string input_of(const FailureFacts& facts) {
    return facts.input_name.empty() ? std::string("this file") : quoted(facts.input_name);
}

std::string capitalized(std::string text) {
    if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') text[0] = static_cast<char>(text[0] - 'a' + 'A');
    return text;
}

std::string extension_of(std::string_view name) {
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return {};
    return lower(name.substr(dot + 1));
}

// The last component of the path that follows `prefix` in the text, up to
// `end` or the end of the line.
std::string tool_after(std::string_view text, std::string_view prefix, std::string_view end) {
    std::string_view path = text.substr(text.find(prefix) + prefix.size());
    path = path.substr(0, path.find('\n'));
    if (!end.empty()) path = path.substr(0, path.find(end));
    const std::size_t slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// The engine named by the runner's "<engine> failed: " at the start.
std::string failed_engine(std::string_view text) {
    if (text.starts_with("point-cloud tiler failed: ")) return "The point-cloud tiler";
    const std::size_t at = text.find(" failed: ");
    if (at == std::string_view::npos || at == 0 || text.substr(0, at).find(' ') != std::string_view::npos) {
        return {};
    }
    return "The " + std::string(text.substr(0, at)) + " engine";
}

// What the input's extension says it is, for a file that isn't.
std::string kind_of(const FailureFacts& facts) {
    const std::string ext = extension_of(facts.input_name);
    if (ext == "tif" || ext == "tiff") return "a GeoTIFF";
    if (ext == "tpkx") return "an Esri .tpkx tile package";
    if (ext == "tpk") return "an Esri .tpk tile package";
    if (ext == "mbtiles") return "an MBTiles database";
    if (ext == "las" || ext == "laz") return "a LAS/LAZ point cloud";
    if (ext == "zip" || ext == "3tz") return "a ZIP archive";
    return "a file Orvane can read";
}

bool mentions(std::string_view text, std::string_view part) {
    return !part.empty() && text.find(part) != std::string_view::npos;
}

// The signal's name after "killed by signal N (" in the runner's text.
std::string signal_name(std::string_view text) {
    const std::size_t at = text.find("killed by signal ");
    if (at == std::string_view::npos) return {};
    std::string_view rest = text.substr(at);
    const std::size_t open = rest.find('(');
    const std::size_t close = rest.find(')');
    if (open == std::string_view::npos || close == std::string_view::npos || close < open) return {};
    return std::string(rest.substr(open + 1, close - open - 1));
}

using Row = std::optional<std::string> (*)(std::string_view text, std::string_view lowered,
                                            const FailureFacts& facts);

std::optional<std::string> engine_missing(std::string_view text, std::string_view, const FailureFacts& facts) {
    std::string tool;
    if (text.find("engine not found: ") != std::string_view::npos) {
        tool = tool_after(text, "engine not found: ", "");
    } else if (text.starts_with("failed to start ")) {
        tool = tool_after(text, "failed to start ", ": ");
    } else {
        return std::nullopt;
    }
    if (tool == "python3") tool = "point-cloud";
    return "Orvane's " + tool + " engine is missing or can't be started, so " + input_of(facts) +
           " can't be opened. This installation of Orvane is incomplete: reinstall it.";
}

std::optional<std::string> killed(std::string_view text, std::string_view, const FailureFacts& facts) {
    const std::string signal = signal_name(text);
    if (signal.empty()) return std::nullopt;
    std::string engine = failed_engine(text);
    if (engine.empty()) engine = "An engine";
    if (signal == "SIGKILL" || signal == "SIGTERM") {
        return engine + " was stopped from outside Orvane (" + signal + ") while working on " +
               input_of(facts) + ", often because the computer ran out of memory. Close other programs and try again.";
    }
    return engine + " crashed (" + signal + ") while working on " + input_of(facts) +
           ". That is a fault of this installation of Orvane, not of your file: reinstall Orvane, and report it if it happens again.";
}

// A write the engine's writer failed, in its own words.
bool failed_write(std::string_view lowered) {
    static constexpr std::array<std::string_view, 7> kPhrases = {
        "cannot create", "write error", "io error", "i/o error", "image is malformed", "failed to write",
        "error writing"};
    return has_any(lowered, kPhrases);
}

constexpr std::array<std::string_view, 3> kNoSpacePhrases = {"no space left on device", "database or disk is full",
                                                             "disk quota exceeded"};

std::string no_space_sentence(const FailureFacts& facts) {
    const std::string where = facts.output_folder.empty() ? std::string("the disk")
                                                          : "the disk of " + quoted(facts.output_folder);
    const std::string free = facts.free_bytes ? " (" + size_text(*facts.free_bytes) + " free)" : "";
    return "There isn't enough space on " + where + free + " for the output of " + input_of(facts) +
           ". Free some space or choose another output folder.";
}

// The engine said the disk was full: a crash after it (tippecanoe stops on
// SIGSEGV once its temporary file can't grow) is that full disk.
std::optional<std::string> said_no_space(std::string_view, std::string_view lowered, const FailureFacts& facts) {
    if (!has_any(lowered, kNoSpacePhrases)) return std::nullopt;
    return no_space_sentence(facts);
}

// A failed write with the output's disk all but full.
std::optional<std::string> no_space(std::string_view, std::string_view lowered, const FailureFacts& facts) {
    const bool nearly_full = facts.free_bytes && *facts.free_bytes < kNearlyFullBytes && failed_write(lowered);
    if (!nearly_full) return std::nullopt;
    return no_space_sentence(facts);
}

std::optional<std::string> read_only(std::string_view, std::string_view lowered, const FailureFacts& facts) {
    if (lowered.find("read-only file system") == std::string_view::npos) return std::nullopt;
    const std::string where = facts.output_folder.empty() ? std::string("The output folder")
                                                          : quoted(facts.output_folder);
    return where + " is on a read-only disk, so the output of " + input_of(facts) +
           " can't be written there. Choose another output folder.";
}

std::optional<std::string> no_permission(std::string_view text, std::string_view lowered,
                                         const FailureFacts& facts) {
    static constexpr std::array<std::string_view, 2> kPhrases = {"permission denied", "operation not permitted"};
    if (!has_any(lowered, kPhrases)) return std::nullopt;
    if (mentions(text, facts.input_name) || facts.output_folder.empty()) {
        return "Orvane isn't allowed to read " + input_of(facts) +
               ". Check the file's permissions, or copy it to a folder of yours.";
    }
    return "Orvane isn't allowed to write in " + quoted(facts.output_folder) + ", so the output of " +
           input_of(facts) + " can't be saved there. Choose another output folder.";
}

std::optional<std::string> out_of_memory(std::string_view, std::string_view lowered, const FailureFacts& facts) {
    static constexpr std::array<std::string_view, 5> kPhrases = {
        "out of memory", "cannot allocate memory", "std::bad_alloc", "memoryerror", "failed to allocate"};
    if (!has_any(lowered, kPhrases)) return std::nullopt;
    return "The computer ran out of memory while working on " + input_of(facts) +
           ". Close other programs and try again.";
}

std::optional<std::string> vanished(std::string_view text, std::string_view lowered, const FailureFacts& facts) {
    static constexpr std::array<std::string_view, 2> kPhrases = {"no such file or directory",
                                                                 "does not exist in the file system"};
    if (!has_any(lowered, kPhrases) && !facts.input_gone) return std::nullopt;
    if (!facts.input_gone && mentions(text, facts.output_folder) && !mentions(text, facts.input_name)) {
        return "The output folder " + quoted(facts.output_folder) +
               " is no longer there. Choose the output folder again.";
    }
    return capitalized(input_of(facts)) +
           " is no longer there: it was moved, renamed or deleted. Add it again from where it is now.";
}

std::optional<std::string> damaged_raster(std::string_view, std::string_view lowered, const FailureFacts& facts) {
    static constexpr std::array<std::string_view, 9> kPhrases = {
        "tiffreaddirectory", "tifffetchdirectory", "can not read tiff directory", "tifffillstrip",
        "tifffilltile", "tiffreadencoded", "read error at scanline", "ireadblock failed", "bytes at offset"};
    if (!has_any(lowered, kPhrases)) return std::nullopt;
    return capitalized(input_of(facts)) +
           " is damaged or cut short: GDAL can't read its image data. Copy it again from its source.";
}

// SQLite's words for a damaged database ("database disk image is malformed",
// "malformed database schema"); tippecanoe's "malformed point" is not one.
std::optional<std::string> damaged_database(std::string_view, std::string_view lowered, const FailureFacts& facts) {
    if (lowered.find("image is malformed") != std::string_view::npos ||
        lowered.find("malformed database") != std::string_view::npos) {
        return capitalized(input_of(facts)) +
               " is damaged: SQLite reports its database as malformed. Copy or export it again.";
    }
    if (lowered.find("file is not a database") != std::string_view::npos) {
        return capitalized(input_of(facts)) + " isn't " + kind_of(facts) +
               " (SQLite can't read it as a database).";
    }
    return std::nullopt;
}

// Our ZIP reader: a file that is no archive at all (it doesn't start as one)
// is not of its kind; an archive cut short or with records that point
// outside it is damaged.
std::optional<std::string> damaged_zip(std::string_view, std::string_view lowered, const FailureFacts& facts) {
    static constexpr std::array<std::string_view, 15> kPhrases = {
        "no end of central directory record", "truncated central directory", "bad central directory record",
        "corrupt deflate data", "truncated deflate data", "bad local header", "not a readable zip",
        "unexpected end of file", "lies outside the file", "runs past the central directory",
        "larger than the central directory holds", "central directory size disagrees",
        "from the central directory for", "disagrees with the central directory", "bad zip64 end record"};
    if (lowered.find("not a zip archive") != std::string_view::npos) {
        const std::string kind = kind_of(facts);
        return capitalized(input_of(facts)) + " isn't " + kind +
               (kind == "a ZIP archive" ? std::string(".") : std::string(" (it isn't a ZIP archive)."));
    }
    if (!has_any(lowered, kPhrases)) return std::nullopt;
    return capitalized(input_of(facts)) +
           " is damaged or incomplete: its ZIP archive can't be read. Copy it again from its source.";
}

std::optional<std::string> not_this_kind(std::string_view, std::string_view lowered, const FailureFacts& facts) {
    if (lowered.find("invalid file signature") != std::string_view::npos) {
        return capitalized(input_of(facts)) + " isn't " + kind_of(facts) + " (its header isn't a LAS header).";
    }
    if (lowered.find("not recognized as being in a supported file format") == std::string_view::npos &&
        lowered.find("not recognised as being in a supported file format") == std::string_view::npos) {
        return std::nullopt;
    }
    return capitalized(input_of(facts)) + " isn't " + kind_of(facts) + " (GDAL can't read it as an image).";
}

// ogr2ogr and ogrinfo when the vector data they were given can't be opened
// (any more): a file cut short or damaged after it was inspected.
std::optional<std::string> damaged_vector(std::string_view, std::string_view lowered, const FailureFacts& facts) {
    static constexpr std::array<std::string_view, 2> kPhrases = {"unable to open datasource",
                                                                 "ogrinfo failed - unable to open"};
    if (!has_any(lowered, kPhrases)) return std::nullopt;
    return capitalized(input_of(facts)) +
           " is damaged or cut short: GDAL can't read it as vector data. Copy it again from its source.";
}

// tippecanoe reading GeoJSON itself stops at the first feature it can't
// read: "<file>:<line>: malformed point: in JSON object […]".
std::optional<std::string> feature_refused(std::string_view text, std::string_view, const FailureFacts& facts) {
    if (!text.starts_with("tippecanoe failed: ")) return std::nullopt;
    static const std::regex where(R"(:([0-9]+): (malformed [^:\n]*|[^:\n]*JSON[^:\n]*))");
    const std::string line(text.substr(0, text.find('\n')));
    std::smatch found;
    if (!std::regex_search(line, found, where)) return std::nullopt;
    return capitalized(input_of(facts)) + " holds a feature that can't be tiled (line " + found[1].str() + ": " +
           found[2].str() + "). Correct or remove it, or save the file again from GDAL or QGIS.";
}

// The tiler's refusal of a point cloud: what is left of its failures once
// the rows above (memory, space, a vanished file) had their say.
std::optional<std::string> cloud_refused(std::string_view text, std::string_view, const FailureFacts& facts) {
    if (!text.starts_with("point-cloud tiler failed: ")) return std::nullopt;
    return "The point-cloud tiler couldn't read the points of " + input_of(facts) +
           ": the file may be damaged or cut short. Copy it again, or save it again as LAS or LAZ in "
           "CloudCompare or PDAL.";
}

// First match wins: the missing engine, a full disk the engine named and the
// signal before anything else an engine said, the system's errors before the
// file's own damage.
constexpr std::array<Row, 14> kRows = {engine_missing,  said_no_space,    killed,         no_space,
                                       read_only,       no_permission,    out_of_memory,  vanished,
                                       damaged_raster,  damaged_database, damaged_zip,    damaged_vector,
                                       feature_refused, not_this_kind};

}  // namespace

std::optional<std::string> failure_sentence(std::string_view text, const FailureFacts& facts) {
    if (text == "cancelled") return std::nullopt;
    const std::string lowered = lower(text);
    for (Row row : kRows) {
        if (std::optional<std::string> sentence = row(text, lowered, facts)) return one_line(std::move(*sentence));
    }
    std::optional<std::string> sentence = cloud_refused(text, lowered, facts);
    if (sentence) return one_line(std::move(*sentence));
    return std::nullopt;
}

std::string sentence_case(std::string text) {
    if (text.ends_with('.') && failed_engine(text).empty()) return capitalized(std::move(text));
    return text;
}

}  // namespace orvane
