#include "engines/output_tail.hpp"

#include "engines/utf8.hpp"

namespace orvane {

void OutputTail::append(std::string_view text) {
    text_.append(text);
    if (text_.size() <= kLimit) return;
    std::size_t cut = text_.size() - kKeep;
    while (cut < text_.size() && is_utf8_continuation(text_[cut])) ++cut;
    text_.erase(0, cut);
}

}  // namespace orvane
