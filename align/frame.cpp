/*
 * Computes where the frame lies and paints what the user sees while placing it. Proposed edges
 * pass through the parity corrections, which placed_frame chains so that each edge is fitted to
 * its opposite, and the result is then scaled into source pixels. The two drawing functions write
 * directly into the view picture: one fills it with a masked channel, the other inverts outline
 * pixels on top. No state is kept between calls.
 */
#include "align/frame.h"

#include <algorithm>

#include "core/checked.h"
#include "platform/scaled.h"

namespace zorv {

std::int32_t corrected_near_edge(std::int32_t v, std::int32_t far_edge)
{
    // With a far edge of 61, a proposed 0 gives an odd sum and moves up to 1.
    if (checked_add(far_edge, v) % 2 == 1) return v > 0 ? v - 1 : v + 1;
    return v;
}

std::int32_t corrected_far_edge(std::int32_t v, std::int32_t near_edge, std::int32_t source_size)
{
    // With a near edge of 40, 59 becomes 60; at a source size of 61, 61 becomes 60 instead of
    // growing past it.
    if (checked_sub(v, near_edge) % 2 == 1) return v < source_size ? checked_add(v, 1) : v - 1;
    return v;
}

rect proposed_frame(std::int32_t width, std::int32_t height)
{
    // The half is an integer division but the tenth keeps its fraction until truncation: 105 gives
    // 52 - 10.5, so 41, and 62.5, so 62 - 1 = 61.
    auto near = [](std::int32_t n) { return truncated(n / 2 - n * 0.1L); };
    auto far = [](std::int32_t n) { return checked_sub(truncated(n / 2 + n * 0.1L), 1); };
    return {near(width), near(height), far(width), far(height)};
}

rect placed_frame(size view, size source, const rect& previous)
{
    const rect p = proposed_frame(view.width, view.height);
    const std::int32_t top = corrected_near_edge(p.top, previous.bottom);
    const std::int32_t left = corrected_near_edge(p.left, previous.right);
    // Right and bottom are measured from the corrected left and top, not the proposed ones.
    return {left, top, corrected_far_edge(p.right, left, source.width),
            corrected_far_edge(p.bottom, top, source.height)};
}

rect map_to_source(const rect& frame, size view, size source)
{
    // An edge at 100 on a view 512 wide maps to 400 in a source 2048 wide.
    return {scaled(frame.left, view.width, source.width), scaled(frame.top, view.height, source.height),
            scaled(frame.right, view.width, source.width), scaled(frame.bottom, view.height, source.height)};
}

void render_channel(const picture& source, picture& view, const channel_mask& mask)
{
    const std::int32_t sw = source.width(), sh = source.height();
    // Both sizes derive from the view's old dimensions, so they must be computed before set_size.
    const std::int32_t new_width = truncated(view.height() * divided(sw, sh));
    const std::int32_t new_height = truncated(view.width() * divided(sh, sw));
    view.set_size(new_width, new_height);
    if (new_height == 0) return;
    check_pixel_range(0, new_width - 1LL);
    // Column i shows source column i; a view wider than its source never arises
    // from a composition, and is refused like a row overrun.
    if (new_width > sw) fail(range_check_error);
    for (int r = 0; r < new_height; ++r) {
        const std::uint8_t* from = source.row(scaled(r, new_height, sh));
        std::uint8_t* to = view.row(r);
        for (std::size_t k = 0; k < view.row_bytes(); ++k) to[k] = from[k] & mask[k % 3];
    }
}

void draw_focus_rect(picture& p, const rect& r)
{
    auto invert = [&](std::int64_t x, std::int64_t y) {
        // The dots depend on the absolute position, so a redrawn outline hits the same pixels.
        if (x < 0 || y < 0 || x >= p.width() || y >= p.height() || (x + y) % 2 != 0) return;
        std::uint8_t* px = p.row(static_cast<int>(y)) + x * bytes_per_pixel;
        for (int k = 0; k < bytes_per_pixel; ++k) px[k] = static_cast<std::uint8_t>(~px[k]);
    };
    const std::int64_t left = r.left, top = r.top, right = std::int64_t{r.right} - 1,
                       bottom = std::int64_t{r.bottom} - 1;
    if (right < left || bottom < top) return;
    // Each pixel of the outline once, so that a second drawing undoes the first.
    const std::int64_t x_from = std::max<std::int64_t>(left, -1), x_to = std::min<std::int64_t>(right, p.width());
    // Clamping to one pixel beyond the picture keeps the loop short for a distant rectangle;
    // invert rejects the rest.
    for (std::int64_t x = x_from; x <= x_to; ++x) {
        invert(x, top);
        // A one-row outline inverted twice would vanish.
        if (bottom != top) invert(x, bottom);
    }
    // The corner rows are already done, so the sides start one row in.
    const std::int64_t y_from = std::max<std::int64_t>(top + 1, -1),
                       y_to = std::min<std::int64_t>(bottom - 1, p.height());
    for (std::int64_t y = y_from; y <= y_to; ++y) {
        invert(left, y);
        if (right != left) invert(right, y);
    }
}

}  // namespace zorv
