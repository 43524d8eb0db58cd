#pragma once
// The last component of a path given as text, and what is read from it: the
// name that messages show, the extension that decides the kind of input, and
// the stem that output names are made from.

#include <optional>
#include <string>
#include <string_view>

namespace orvane {

// The last normal component: trailing "/" and "." components are passed
// over, so "a/b.zip/" and "a/b.zip/." both end in "b.zip". None for "", "/",
// "." and a path ending in "..".
std::optional<std::string_view> final_component(std::string_view path);

// A file name split at its last ".". A name without a dot, or whose only dot
// is the leading one, is all stem and has no extension.
struct NameParts {
    std::string_view stem;
    std::optional<std::string_view> extension;
};
NameParts split_name(std::string_view name);

// The final component as text, or "file" when there is none or it is not
// valid UTF-8.
std::string file_name(std::string_view path);

// The text after the last "." of the final component, lower-cased; "" when
// there is no final component, no dot, only a leading dot, or the text is not
// valid UTF-8.
std::string lower_extension(std::string_view path);

}  // namespace orvane
