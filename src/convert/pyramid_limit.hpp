#pragma once
// A raster pyramid asked to reach past the raster's own detail only enlarges
// its pixels, and each level costs four times the one below: a 400 x 200 px
// world at z11 is 5.6 million tiles, hours of work for no detail. Such a
// range is refused when it would make more tiles than a limit, naming the
// highest level that stays within it. Up to two levels above its own are
// always made (a sharper display of the same pixels).

#include <optional>
#include <string>

#include "base/tile_grid.hpp"

namespace orvane {

// Levels above the raster's own that are always made.
inline constexpr int kFreeEnlargement = 2;
// The most tiles a pyramid enlarged further may have (a whole world down to
// z7 is 21,845 tiles; z8, 87,381, takes minutes).
inline constexpr long long kMostEnlargedTiles = 25'000;

// The tiles the levels `zooms` hold over `extent`.
long long pyramid_tile_count(const MercatorBox& extent, ZoomSpan zooms);

// The sentence refusing `zooms` for a raster whose own detail ends at level
// `native`, or nothing when the range ends at most kFreeEnlargement levels
// above it or stays within the limit.
std::optional<std::string> enlargement_refusal(const MercatorBox& extent, int native, ZoomSpan zooms,
                                               long long most_tiles = kMostEnlargedTiles);

}  // namespace orvane
