/*
 * Finds where a pattern best matches a source picture, one masked channel at a time.
 * pattern_search turns the pattern into a plane of summed pixel values once, then find() does the
 * same for the source region the plane search reads and hands it over. Patterns too small for that
 * path go to search_reference, which walks the offsets and sums pixels directly. Requests hold the
 * pictures by pointer, so both must outlive a pattern_search built on them.
 */
#include "align/picture_search.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <utility>

#include "search/score.h"
#include "search/pattern_area.h"
#include "core/checked.h"
#include "core/errors.h"
#include "core/parallel.h"

namespace zorv {
picture cut_pattern(const picture& source, const rect& area, const channel_mask& mask)
{
    const int width = checked_sub(area.right, area.left), height = checked_sub(area.bottom, area.top);
    picture pattern(std::max(width, 0), std::max(height, 0));
    if (pattern.empty()) return pattern;
    // The right edge is exclusive, so an area from 2040 to 2048 reads column 2047 last and still
    // passes. Empty areas have already returned and are never range checked.
    check_pixel_range(area.left, area.right - 1LL);
    // Within the row limit a row may still be narrower: never read past it.
    if (area.left < 0 || area.right > source.width()) fail(range_check_error);
    for (int r = 0; r < height; ++r) {
        const std::uint8_t* from = source.row(area.top + r) + std::size_t(area.left) * bytes_per_pixel;
        std::uint8_t* to = pattern.row(r);
        // Rows start on a pixel boundary, so k % 3 is the channel: byte 4 is the second pixel's
        // green and takes mask[1].
        for (std::size_t k = 0; k < pattern.row_bytes(); ++k) to[k] = from[k] & mask[k % 3];
    }
    return pattern;
}

search_geometry geometry_of(const search_request& q)
{
    return {q.source->dimensions(), q.pattern->dimensions(), q.radius, q.start};
}

search_result search_reference(const search_request& q)
{
    const picture& source = *q.source;
    const picture& pattern = *q.pattern;
    const int pw = pattern.width(), ph = pattern.height();
    const int n = score_divisor(pattern.dimensions());

    auto score_at = [&](int left, int top) {
        check_pixel_range(left, left + pw - 2LL);
        double sum_a = 0, sum_b = 0, sum_ab = 0;
        // Both loops stop one short of the pattern's edge: a 10 by 8 pattern sums 9 * 7 = 63
        // pixels per window.
        for (int m = 0; m <= ph - 2; ++m) {
            const std::uint8_t* p = pattern.row(m);
            const std::uint8_t* s = source.row(top + m);
            for (int i = 0; i <= pw - 2; ++i) {
                const double a = channel_value(p + 3 * i, q.pattern_mask);
                const double b = channel_value(s + 3 * (left + i), q.searched_mask);
                sum_a += a;
                sum_b += b;
                sum_ab += a * b;
            }
        }
        return score_of(sum_a, sum_b, sum_ab, n);
    };

    best_so_far best;
    bool at_start = true;
    walk_every_offset(geometry_of(q), [&](std::int64_t dx, std::int64_t dy, judgement j) {
        // Cleared on the first visit even if that offset is not scored, so a later offset is never
        // taken for the start. This relies on the walk visiting the start first.
        const bool start = std::exchange(at_start, false);
        if (j != judgement::scored) return;
        const int x = static_cast<int>(q.start.x + dx), y = static_cast<int>(q.start.y + dy);
        if (start)
            best.offer_start(score_at(x, y), x, y);
        else
            best.offer(score_at(x, y), x, y);
    });
    return best.result;
}

namespace {

// Does no range checks of its own, so callers check the columns first. A value is at most 3 * 255
// = 765, which fits 16 bits. The last field is the largest value the mask allows, such as 510 for
// {255, 255, 0}.
value_plane plane_of(const picture& p, int left, int top, int width, int height, const channel_mask& mask)
{
    value_plane plane{width, height, std::vector<std::int16_t>(std::size_t(width) * height),
                      (255 & mask[0]) + (255 & mask[1]) + (255 & mask[2])};
    // A mask of one whole byte (every channel's) picks that byte: copied plainly.
    const auto whole = std::find(mask.begin(), mask.end(), 255);
    // {0, 255, 0} qualifies and picks byte 1; {255, 255, 0} has a single zero and must be summed.
    const bool one_byte = whole != mask.end() && std::count(mask.begin(), mask.end(), 0) == 2;
    const std::size_t picked = static_cast<std::size_t>(whole - mask.begin());
    for (int r = 0; r < height; ++r) {
        const std::uint8_t* s = p.row(top + r) + std::size_t(left) * bytes_per_pixel;
        std::int16_t* out = plane.values.data() + std::size_t(r) * width;
        if (one_byte)
            for (int c = 0; c < width; ++c) out[c] = s[3 * std::size_t(c) + picked];
        else
            for (int c = 0; c < width; ++c) out[c] = static_cast<std::int16_t>(channel_value(s + 3 * c, mask));
    }
    return plane;
}

}  // namespace

value_plane masked_values(const picture& p, const rect& area, const channel_mask& mask)
{
    // With zero sizes no row is read, so an empty area may lie anywhere.
    if (area.width() <= 0 || area.height() <= 0) return plane_of(p, area.left, area.top, 0, 0, mask);
    check_pixel_range(area.left, area.right - 1LL);
    if (area.left < 0 || area.right > p.width()) fail(range_check_error);
    return plane_of(p, area.left, area.top, area.width(), area.height(), mask);
}

pattern_search::pattern_search(const search_request& q) : pattern_search(q, {}) {}

pattern_search::pattern_search(const search_request& q, const search_tuning& tuning) : q_(q)
{
    const int pw = q.pattern->width(), ph = q.pattern->height();
    // Patterns two pixels or less across are summed over at most one row or
    // column, or divide by zero: the reference rules them, as cheaply.
    if (pw < min_pattern_size || ph < min_pattern_size) return;
    planes_ =
        std::make_unique<plane_search>(geometry_of(q), plane_of(*q.pattern, 0, 0, pw, ph, q.pattern_mask), tuning);
    // Every scored window lies in the region the search reads.
    const rect region = planes_->region();
    // Checked once here, so a region too far right fails at construction and find() need not check
    // again. Small patterns are checked per window in search_reference instead.
    if (region.width() > 0) check_pixel_range(region.left, region.right - 1LL);
}

pattern_search::~pattern_search() = default;

search_result pattern_search::find(const channel_mask& channel) const
{
    if (!planes_) {
        // Works on a copy, leaving q_ untouched for a find() running on the other thread.
        search_request r = q_;
        r.searched_mask = channel;
        return search_reference(r);
    }
    const rect r = planes_->region();
    if (r.width() <= 0) return {};  // nothing is scored
    return planes_->find(plane_of(*q_.source, r.left, r.top, r.width(), r.height(), channel));
}

std::array<search_result, 2> pattern_search::find_both(const channel_mask& first, const channel_mask& second) const
{
    const auto [a, b] = side_by_side([&] { return find(first); }, [&] { return find(second); });
    return {a, b};
}

// Prepares the pattern for one channel only; to search several, keep one pattern_search and call
// find() on it.
search_result search_fast(const search_request& q) { return pattern_search(q).find(q.searched_mask); }

}  // namespace zorv
