#pragma once
// How the entries of an archive are split between the root directory and
// leaf directories: all in the root when it fits beside the header in the
// first 16 KiB, otherwise in leaves of equal numbers of entries, as few as
// the root of their pointers allows.

#include <cstddef>
#include <string>
#include <vector>

#include "pmtiles/directory.hpp"
#include "pmtiles/entry_list.hpp"

namespace orvane::pmtiles {

struct Directories {
    std::string root;    // gzip-compressed
    std::string leaves;  // the gzip-compressed leaves one after another
    std::size_t leaf_count = 0;
};

// `root_room` is how many bytes the compressed root may take (the 16 KiB
// less the header, smaller in tests that want leaves). The leaves are
// compressed on up to `threads` threads.
Directories lay_out_directories(const EntryList& entries, std::size_t root_room, unsigned threads);
Directories lay_out_directories(const std::vector<Entry>& entries, std::size_t root_room,
                                unsigned threads);

}  // namespace orvane::pmtiles
