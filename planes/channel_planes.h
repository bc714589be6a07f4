#pragma once
// A picture's three channels as the command line holds them: planes of 8 or
// 16 significant bits, any size, and their composition once shifted.

#include <cstdint>

#include "core/channel.h"
#include "planes/composition_layout.h"
#include "planes/plane.h"

namespace zorv {

using sample_plane = plane<std::uint16_t>;

struct channel_planes {
    per_channel<sample_plane> planes;
    int bits = 8;  // 8 or 16
    [[nodiscard]] const sample_plane& of(channel c) const { return planes[c]; }
    [[nodiscard]] size dims() const { return planes[channel::green].dims; }
};

// The window's composition of planes of any size and depth: the same
// normalised offsets, output size and source pixels, read in place. Output
// pixel (x, y) of channel c is source pixel origin[c] + (x, y).
struct composed_planes {
    const channel_planes* source;
    composition_layout layout;
    [[nodiscard]] size dims() const { return layout.output; }
    [[nodiscard]] int bits() const { return source->bits; }
    [[nodiscard]] const std::uint16_t* row(channel c, int y) const
    {
        const point origin = layout.origin[c];
        return source->of(c).row(origin.y + y) + origin.x;
    }
};

// Fails when the offsets leave no part common to all three channels.
[[nodiscard]] composed_planes compose_view(const channel_planes& source, channel_shifts offsets);

// The planes as they are, whole, as one picture.
[[nodiscard]] composed_planes whole_view(const channel_planes& source);

}  // namespace zorv
