#pragma once
// The opening sequence every reader of a package shares: archive, tiling
// scheme (conf.xml in a .tpk, root.json in a .tpkx), validated, and the
// package's bundle entries.

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "tile_packages/archive.hpp"
#include "tile_packages/bundle_reader.hpp"
#include "tile_packages/scheme.hpp"

namespace orvane::tile_packages {

inline constexpr std::string_view kNoConf = "no conf.xml found inside this .tpk.";
inline constexpr std::string_view kNoRootJson = "no root.json found inside this .tpkx.";
inline constexpr std::string_view kNoBundles = "this .tpk contains no tile bundles.";

// conf.xml and root.json are a few kilobytes in real packages; a larger
// entry is refused rather than read.
inline constexpr std::size_t kConfLimit = 8 << 20;

struct Package {
    Archive archive;
    Scheme scheme;
    LevelRange levels;
    std::string noun;  // ".tpk" or ".tpkx", as messages name the package
    BundleLayout layout;
};

// A path whose extension is ".tpkx" (any letter case) is read as a .tpkx.
std::expected<Package, std::string> load_package(const std::string& path);

// The positions in the archive's directory of the package's bundle entries:
// in a .tpk those under "_alllayers/", in a .tpkx every ".bundle" (the
// suffix in any letter case).
std::vector<std::size_t> bundle_entries(const Package& package);

// "this .tpk contains no tile bundles." for the package's kind.
std::string no_bundles_message(const Package& package);

}  // namespace orvane::tile_packages
