#pragma once
// Composition of the three shifted channels into one cropped picture.
//
// Channel c is laid on a plane displaced by its
// offset (xc, yc): source pixel (s, t) lies at (s + xc, t + yc). All three
// cover plane columns max_x .. W-1+min_x and rows max_y .. H-1+min_y; the
// output is that common area less its last column and last row, and its
// pixel (x, y) takes byte c from source pixel (x + max_x - xc, y + max_y - yc).

#include <array>
#include <cstdint>

#include "platform/picture.h"

namespace zorv {

// Red x, red y, green x, green y, blue x, blue y.
using channel_offsets = std::array<std::int32_t, 6>;

enum offset_slot { red_x, red_y, green_x, green_y, blue_x, blue_y };

// Where a channel's offset lies in `channel_offsets`.
[[nodiscard]] constexpr offset_slot x_slot(channel c)
{
    return c == channel::red ? red_x : c == channel::green ? green_x : blue_x;
}
[[nodiscard]] constexpr offset_slot y_slot(channel c)
{
    return c == channel::red ? red_y : c == channel::green ? green_y : blue_y;
}
constexpr void set_offset(channel_offsets& offsets, channel c, point offset)
{
    offsets[x_slot(c)] = offset.x;
    offsets[y_slot(c)] = offset.y;
}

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

// The composition's geometry for a source of any size: the output's size and,
// per channel (by index_of), the source pixel its byte of output pixel (0, 0)
// comes from; output pixel (x, y) takes it from origin + (x, y). Normalises
// `offsets` first. Fails with "Integer overflow" as compose() does.
struct composition_layout {
    offset_span x, y;
    size output;
    std::array<point, 3> origin;
};
[[nodiscard]] composition_layout layout_composition(size source, channel_offsets& offsets);

// Normalises `offsets`, sizes `output` and fills every one of its pixels.
// Fails with "Range check error" (after sizing `output`) when a row of the
// output would address plane column 2048 or beyond, and with "Integer
// overflow" when the offsets' arithmetic leaves 32 bits.
void compose(const picture& source, channel_offsets& offsets, picture& output);

// The same, one byte at a time, straight from the definition above; for tests
// and benchmarks to hold the fast path against.
void compose_reference(const picture& source, channel_offsets& offsets, picture& output);

}  // namespace zorv
