// The sentence for a failure text: whatever the text and the names, a
// sentence is one line that starts with a capital letter or an opening
// quote and ends with a full stop, and a cancellation never gets one.

#include <cctype>
#include <string>

#include "engines/failure_sentence.hpp"
#include "fuzz_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    orvane::fuzz::InputPieces input(orvane::fuzz::as_text(data, size));
    const unsigned char steer = input.byte();
    orvane::FailureFacts facts;
    facts.input_name = std::string(input.text(64));
    facts.output_folder = std::string(input.text(64));
    if (steer & 1) facts.free_bytes = static_cast<std::uint64_t>(steer) << (steer % 56);
    facts.input_gone = (steer & 2) != 0;
    const std::string_view text = input.rest();

    const std::optional<std::string> sentence = orvane::failure_sentence(text, facts);
    if (text == "cancelled") FUZZ_CHECK(!sentence);
    if (!sentence) return 0;
    FUZZ_CHECK(!sentence->empty());
    FUZZ_CHECK(std::isupper(static_cast<unsigned char>(sentence->front())) || sentence->starts_with("\u201C"));
    FUZZ_CHECK(sentence->ends_with("."));
    FUZZ_CHECK(sentence->find('\n') == std::string::npos && sentence->find('\r') == std::string::npos);
    return 0;
}
