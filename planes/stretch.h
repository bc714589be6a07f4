#pragma once
// The 8-bit levels the search reads, from samples of any depth.

#include <cstdint>
#include <vector>

#include "planes/channel_planes.h"
#include "search/correlate.h"

namespace zorv {

// 8-bit samples are taken as they are. 16-bit samples are stretched over
// their own range: the least becomes 0, the greatest 255, the rest rounded to
// nearest. The score compares shapes, not levels (a gain or an offset changes
// little), so the stretch loses nothing it needs, and 12-bit or dim scans keep
// all 256 levels instead of the few a plain division by 257 would leave them.
// A flat plane becomes all 0. The range is the whole plane's; the levels are
// made only for the parts asked.
class search_levels {
public:
    search_levels(const sample_plane& plane, int bits);
    // The levels of `area` (in the plane's pixels), which must lie on the plane.
    [[nodiscard]] value_plane values_in(const rect& area) const;

private:
    const sample_plane* plane_;
    std::uint16_t low_ = 0;
    std::vector<std::uint8_t> level_;  // by sample - low_
};

}  // namespace zorv
