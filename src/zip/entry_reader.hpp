#pragma once
// An entry's uncompressed content read piece by piece at the caller's pace,
// with the checks of Reader::stream: never more than the declared size, and
// at the end the size and the CRC-32 compared with the declared ones.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <string>

#include "zip/reader.hpp"

namespace orvane::zip {

class EntryReader {
public:
    // Checks the method and the local header; `reader` and `entry` must
    // outlive the EntryReader.
    static std::expected<EntryReader, std::string> open(const Reader& reader, const Entry& entry);

    EntryReader(EntryReader&&) noexcept;
    EntryReader& operator=(EntryReader&&) noexcept;
    ~EntryReader();

    // Up to `capacity` bytes into `out` (at most 64 KiB are read from the
    // file per call); 0 once the whole content was given and checked.
    std::expected<std::size_t, std::string> read(char* out, std::size_t capacity);

    struct State;

private:
    explicit EntryReader(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

}  // namespace orvane::zip
