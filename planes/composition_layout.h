#pragma once
// Where each channel's pixels go when the three shifted channels are composed
// into one cropped picture, for sources of any size.
//
// An offset (x, y) of a channel means its content is shown x pixels further
// right and y pixels further down: source pixel (s, t) of channel c lies at
// (s + xc, t + yc) on a common plane. All three cover plane columns
// max_x .. W-1+min_x and rows max_y .. H-1+min_y; the output is that common
// area less its last column and last row, and output pixel (x, y) of channel
// c is source pixel origin[c] + (x, y) = (x + max_x - xc, y + max_y - yc).

#include <cstdint>

#include "core/channel.h"
#include "core/geometry.h"

namespace zorv {

// Each channel's offset, in source pixels, pointing from the channel's own
// place to where it is shown.
using channel_shifts = per_channel<point>;

struct offset_span {
    std::int32_t min = 0;
    std::int32_t max = 0;
};

// Moves three offsets of one axis together so that min <= 0 <= max, which
// leaves the output unchanged; returns the span after the move.
offset_span normalise_axis(std::int32_t& red, std::int32_t& green, std::int32_t& blue);

// The output's extent along one axis: source size less the spread, less one.
// A spread that reaches the source size yields 0, an empty composition.
[[nodiscard]] std::int32_t composed_extent(std::int32_t source_extent, offset_span span);

// The output's size and, per channel, the source pixel its part of output
// pixel (0, 0) comes from. Normalises `offsets` first. Fails with "Integer
// overflow" when the offsets' arithmetic leaves 32 bits.
struct composition_layout {
    offset_span x, y;
    size output;
    per_channel<point> origin;
};
[[nodiscard]] composition_layout layout_composition(size source, channel_shifts& offsets);

}  // namespace zorv
