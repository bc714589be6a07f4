#pragma once
// The pattern search on the window's pictures: a channel's values are the
// sum of a pixel's bytes ANDed with the channel's mask, and no row is read
// beyond column 2047 ("Range check error"). The rules are search/score.h's;
// the window aligns through search/align_exact.h with masked_values, and the
// search here on whole pictures is the yardstick the tests and benchmarks
// hold the fast search against.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

#include "search/pattern_area.h"
#include "search/plane_search.h"
#include "platform/picture.h"

namespace zorv {

// Three bytes in pixel order blue, green, red, ANDed with a pixel's bytes.
using channel_mask = std::array<std::uint8_t, 3>;

[[nodiscard]] inline int channel_value(const std::uint8_t* pixel, const channel_mask& mask)
{
    return (pixel[0] & mask[0]) + (pixel[1] & mask[1]) + (pixel[2] & mask[2]);
}

// A channel's values over `area` (picture pixels), which must lie on the
// picture: each pixel's bytes ANDed with the mask and summed. Reading column
// 2048 or beyond fails with "Range check error".
[[nodiscard]] value_plane masked_values(const picture& p, const rect& area, const channel_mask& mask);

// The pattern: the picture's pixels inside `area`, each byte ANDed with the
// mask's. Reading column 2048 or beyond, or beyond the picture's own width,
// fails with "Range check error".
[[nodiscard]] picture cut_pattern(const picture& source, const rect& area, const channel_mask& mask);

struct search_request {
    const picture* source = nullptr;
    const picture* pattern = nullptr;
    channel_mask pattern_mask{};   // the reference channel's
    channel_mask searched_mask{};  // the searched channel's
    int radius = 8;
    point start;
};

[[nodiscard]] search_geometry geometry_of(const search_request& q);

// The search as the rules state it: every offset judged in turn, each window
// summed pixel by pixel in double. The yardstick for the fast search.
[[nodiscard]] search_result search_reference(const search_request& q);

// The same result, fast (search/plane_search.h).
[[nodiscard]] search_result search_fast(const search_request& q);

// The fast search, prepared once for the pattern and shared by the channels
// searched with it (`q.searched_mask` is not used).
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
