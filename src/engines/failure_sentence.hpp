#pragma once
// One sentence for the user out of a failure text that an engine, SQLite,
// the ZIP reader or the system produced: what happened to their file and
// what to do about it. Rows match the engines' own stable phrases and the
// system's error texts (strerror of an errno), never whole lines, so a path
// or a number inside the text does not matter. A text no row knows gets no
// sentence: the caller keeps the text as it is.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orvane {

// What the sentence may name besides the text.
struct FailureFacts {
    std::string input_name;                  // the input's file name, "" when unknown
    std::string output_folder;               // where the output goes, "" in inspection
    std::optional<std::uint64_t> free_bytes; // free space in the output folder, when known
    // Nothing is at the input's path any more: whatever an engine said about
    // its failure to read, the input went away.
    bool input_gone = false;
};

// Free space below which a failure to write is taken for a full disk: no
// output fits in it, and the engines' writers (SQLite, TIFF) often report a
// full disk in words of their own.
inline constexpr std::uint64_t kNearlyFullBytes = 1024 * 1024;

// The sentence: starts with a capital letter, ends with a full stop. Nothing
// for "cancelled" and for texts that no row matches.
std::optional<std::string> failure_sentence(std::string_view text, const FailureFacts& facts);

// A text that is a sentence of Orvane's own ("this .tpk contains no tile
// bundles.") with its first letter a capital; any other text as it is.
std::string sentence_case(std::string text);

}  // namespace orvane
