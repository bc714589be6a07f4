#pragma once
// The pattern search: where in one channel of a picture the pattern cut from
// another channel fits best, among the offsets of the walk (search/walk.h).
//
// A usable window at (L, T) is scored over the pattern's pixels (i, m) for
// i < pw - 1 and m < ph - 1 (its last row and column never take part), with a
// the pattern's value and b the picture's value at (L + i, T + m):
//     score = Σab - Σa·Σb / n,   n = (ph - 2)(pw - 2).
// The highest score wins; of equal scores the first in walk order.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

#include "search/plane_search.h"
#include "platform/picture.h"

namespace zorv {

// Three bytes in pixel order blue, green, red, ANDed with a pixel's bytes.
using channel_mask = std::array<std::uint8_t, 3>;

[[nodiscard]] inline int channel_value(const std::uint8_t* pixel, const channel_mask& mask)
{
    return (pixel[0] & mask[0]) + (pixel[1] & mask[1]) + (pixel[2] & mask[2]);
}

// The part of `area` that a search of `radius` started at its corner can try
// at every offset the walk reaches far from the picture's edges (-radius to
// radius - 1 each way, less (-radius, 1 ... radius - 1), which the walk never
// visits): every such window stays on the picture and clear of its last two
// columns and rows (see judge). A channel moved toward an edge is then found as surely as one
// moved away from it. Empty (zero width or height) when nothing is left.
[[nodiscard]] rect searchable_part(const rect& area, size picture, int radius);

// Where the pattern is cut for a frame mapped into the picture: the frame cut
// to the picture (a frame moved partly off the view, or kept while a load
// replaced the pictures, keeps the part on it), then to its searchable part.
// Fails with "The frame is too close to the picture's edge ..." when fewer
// than min_pattern_size pixels are left either way.
[[nodiscard]] rect pattern_area(const rect& mapped_frame, size picture, int radius);

// The pattern: the picture's pixels inside `area`, each byte ANDed with the
// mask's. Reading column 2048 or beyond, or beyond the picture's own width,
// fails with "Range check error".
[[nodiscard]] picture cut_pattern(const picture& source, const rect& area, const channel_mask& mask);

struct search_request {
    const picture* source = nullptr;
    const picture* pattern = nullptr;
    channel_mask pattern_mask{};  // the reference channel's
    channel_mask channel{};       // the searched channel's
    int radius = 8;
    point start;
};

// A searched channel's offset: from where its best window lies back to where
// the search started. A channel in which nothing was found keeps (0, 0).
[[nodiscard]] point channel_offset_of(point start, const search_result& found);

[[nodiscard]] search_geometry geometry_of(const search_request& q);

// The search as the rules state it: every offset judged in turn, each window
// summed pixel by pixel in double. The yardstick for the fast search.
[[nodiscard]] search_result search_reference(const search_request& q);

// The same result, fast (search/plane_search.h).
[[nodiscard]] search_result search_fast(const search_request& q);

// The fast search, prepared once for the pattern and shared by the channels
// searched with it (`q.channel` is not used).
class pattern_search {
public:
    explicit pattern_search(const search_request& q);
    pattern_search(const search_request& q, const search_tuning& tuning);
    ~pattern_search();
    pattern_search(const pattern_search&) = delete;
    pattern_search& operator=(const pattern_search&) = delete;

    [[nodiscard]] search_result find(const channel_mask& channel) const;
    // Two channels searched side by side, on two threads: the same results as
    // two calls of find().
    [[nodiscard]] std::array<search_result, 2> find_both(const channel_mask& first, const channel_mask& second) const;

private:
    search_request q_;
    // None for patterns two pixels or less across, which the reference rules.
    std::unique_ptr<plane_search> planes_;
};

}  // namespace zorv
