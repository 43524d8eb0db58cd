#pragma once
// A cache folder that only this user can have written: engines load what they
// find there (numba unpickles its index), so a folder another local user could
// write into would let that user run code as this one.

#include <filesystem>
#include <optional>
#include <string_view>

namespace orvane {

// $XDG_CACHE_HOME/orvane-tile-converter/NAME (~/.cache when XDG_CACHE_HOME
// is unset or relative), created with mode 0700 where missing. Answers the
// folder only when it is safe to load from: every folder above it belongs to
// root or this user and no one else can write into it (unless sticky, as
// /tmp is), the application's own folders belong to this user with no access
// for anyone else, and everything inside is a plain file or folder of this
// user that no one else can write. Otherwise (or when it cannot be made)
// answers nothing, and the caller keeps its cache elsewhere.
std::optional<std::filesystem::path> private_cache_folder(std::string_view name);

}  // namespace orvane
