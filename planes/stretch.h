#pragma once
// The 8-bit levels the search reads, from samples of any depth.

#include <cstdint>
#include <vector>

#include "planes/channel_planes.h"
#include "search/correlate.h"

namespace zorv {

// The range a plane's levels are stretched over: its robust least and
// greatest, the samples at the low_share and high_share points of the sorted
// samples (rank floor(0.001 (n - 1)) and ceil(0.999 (n - 1)), from an exact
// histogram), so that a few dead (0) or hot (65535) pixels, a scratch or a
// speck of dust do not squeeze the picture into a few levels.
inline constexpr double low_share = 0.001, high_share = 0.999;
struct level_range {
    double low = 0, high = 0;  // in the plane's own sample values
};
[[nodiscard]] level_range robust_range(const sample_plane& plane);
// Float samples: the same ranks among the finite samples (found by partial
// sorting of a copy); infinities and not-a-number samples are left out.
[[nodiscard]] level_range robust_range(const float_plane& plane);

// 8-bit samples are taken as they are. 16-bit and float samples are stretched
// over their robust range: low becomes 0, high 255, the rest rounded to
// nearest, samples outside it clamped (not-a-number gives 0). The score
// compares shapes, not levels (a gain or an offset changes little), so the
// stretch loses nothing it needs, and 12-bit or dim scans keep all 256 levels
// instead of the few a plain division by 257 would leave them. A flat plane
// becomes all 0. The range is the whole plane's; the levels are made only for
// the parts asked.
class search_levels {
public:
    search_levels(const sample_plane& plane, int bits);
    explicit search_levels(const float_plane& plane);
    // The levels of `area` (in the plane's pixels), which must lie on the plane.
    [[nodiscard]] value_plane values_in(const rect& area) const;

private:
    const sample_plane* plane_ = nullptr;
    const float_plane* float_plane_ = nullptr;
    std::vector<std::uint8_t> level_;  // integer samples: by sample value
    level_range range_;                // float samples
};

}  // namespace zorv
