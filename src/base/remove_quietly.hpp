#pragma once
// Clean-up of the files a conversion made, where a failure to delete is not
// worth reporting over the conversion's own outcome.

#include <filesystem>

namespace orvane {

// Deletes a file; a folder of that name is left alone. Errors are ignored.
void remove_file_quietly(const std::filesystem::path& path);

// Deletes a folder and everything in it. Errors are ignored.
void remove_all_quietly(const std::filesystem::path& path);

}  // namespace orvane
