#pragma once
// Where the pattern is cut and where its search starts. Coordinates are the
// searched pictures' pixels (all three channels share them), (0, 0) the
// top-left corner.

#include "core/geometry.h"
#include "search/score.h"

namespace zorv {

// The least pattern radius; a lower one is raised to it before a search.
inline constexpr int least_radius = 8;

// The part of `area` that a search of `radius` started at its corner can try
// at every offset the walk reaches far from the picture's edges (-radius to
// radius - 1 each way, less (-radius, 1 ... radius - 1), which the walk never
// visits): every such window stays on the picture and clear of its last two
// columns and rows (see judge). A channel moved toward an edge is then found
// as surely as one moved away from it. Empty (zero width or height) when
// nothing is left.
[[nodiscard]] rect searchable_part(const rect& area, size picture, int radius);

// Where the pattern is cut for a frame mapped into the picture: the frame cut
// to the picture (a frame moved partly off the view, or kept while a load
// replaced the pictures, keeps the part on it), then to its searchable part.
// Fails with "The frame is too close to the picture's edge ..." when fewer
// than min_pattern_size pixels are left either way.
[[nodiscard]] rect pattern_area(const rect& mapped_frame, size picture, int radius);

// A searched channel's offset: from where its best window lies back to where
// the search started (start - best), so that the channel shifted by it puts
// its match on the pattern. A channel in which nothing was found keeps (0, 0).
[[nodiscard]] point channel_offset_of(point start, const search_result& found);

}  // namespace zorv
