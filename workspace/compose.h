#pragma once
// The window's composition of its three shifted channels into one cropped
// picture (planes/composition_layout.h gives the geometry).

#include <array>
#include <cstdint>

#include "planes/composition_layout.h"
#include "platform/picture.h"

namespace zorv {

// The window's six offsets, in the order its state keeps them: red x, red y,
// green x, green y, blue x, blue y. Everywhere else offsets are kept per
// channel (channel_shifts); these convert at the window's edge.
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
[[nodiscard]] constexpr channel_shifts shifts_of(const channel_offsets& offsets)
{
    channel_shifts s;
    for (const channel c : all_channels) s[c] = {offsets[x_slot(c)], offsets[y_slot(c)]};
    return s;
}
[[nodiscard]] constexpr channel_offsets offsets_of(const channel_shifts& shifts)
{
    channel_offsets o{};
    for (const channel c : all_channels) set_offset(o, c, shifts[c]);
    return o;
}

// The window's layout: normalises its offsets in place, as composing does.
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
