/*
 * Turns three channel offsets into an output size and the source pixel each channel starts from.
 * Each axis is worked out alone: the offsets are moved together until their span takes in 0, the
 * spread shortens the source extent, and the largest offset fixes the origins.
 */
#include "planes/composition_layout.h"

#include <algorithm>

#include "core/checked.h"

namespace zorv {

offset_span normalise_axis(std::int32_t& red, std::int32_t& green, std::int32_t& blue)
{
    offset_span s{std::min({red, green, blue}), std::max({red, green, blue})};
    if (s.max < 0) {
        // Checked, since negating the least 32-bit value overflows.
        const std::int32_t shift = checked_sub<std::int32_t>(0, s.max);
        red = checked_add(red, shift);
        green = checked_add(green, shift);
        blue = checked_add(blue, shift);
        s.min = checked_add(s.min, shift);
        s.max = 0;
    } else if (s.min > 0) {
        red = checked_sub(red, s.min);
        green = checked_sub(green, s.min);
        blue = checked_sub(blue, s.min);
        s.max = checked_sub(s.max, s.min);
        s.min = 0;
    }
    return s;
}

std::int32_t composed_extent(std::int32_t source_extent, offset_span span)
{
    const std::int32_t spread = checked_sub(span.max, span.min);
    const std::int32_t extent = checked_sub(checked_sub(source_extent, spread), 1);
    return std::max(extent, 0);
}

composition_layout layout_composition(size source, channel_shifts& offsets)
{
    point& red = offsets[channel::red];
    point& green = offsets[channel::green];
    point& blue = offsets[channel::blue];
    composition_layout l;
    l.x = normalise_axis(red.x, green.x, blue.x);
    l.output.width = composed_extent(source.width, l.x);
    l.y = normalise_axis(red.y, green.y, blue.y);
    l.output.height = composed_extent(source.height, l.y);
    // Offsets 3, 5, 9 on a width of 100 become 0, 2, 6: the output is 100 - 6 - 1 = 93 wide and
    // the origins are 6, 4, 0. No origin is negative, as no offset exceeds the maximum.
    for (const channel c : all_channels)
        l.origin[c] = {checked_sub(l.x.max, offsets[c].x), checked_sub(l.y.max, offsets[c].y)};
    return l;
}

}  // namespace zorv
