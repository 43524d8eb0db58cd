#pragma once
// The opening sequence both readers of a package share: archive,
// configuration entry, parsed and validated scheme.

#include <expected>
#include <string>
#include <string_view>

#include "tile_packages/archive.hpp"
#include "tile_packages/scheme.hpp"

namespace orvane::tile_packages {

inline constexpr std::string_view kNoConf = "no conf.xml found inside this .tpk.";
inline constexpr std::string_view kNoBundles = "this .tpk contains no tile bundles.";

// conf.xml is a few kilobytes in real packages; a larger entry is refused
// rather than read.
inline constexpr std::size_t kConfLimit = 8 << 20;

struct Package {
    Archive archive;
    Scheme scheme;
    LevelRange levels;
};

std::expected<Package, std::string> load_package(const std::string& path);

}  // namespace orvane::tile_packages
