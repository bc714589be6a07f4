#pragma once
// A picture's three channels as the command line holds them: planes of 8 or
// 16 significant bits, or of 32-bit floats, any size, and their composition
// once shifted.

#include <cstdint>

#include "core/channel.h"
#include "planes/composition_layout.h"
#include "planes/plane.h"

namespace zorv {

using sample_plane = plane<std::uint16_t>;
// Floating-point samples as a file holds them (TIFF, FITS): any range, not
// scaled to 0 .. 1.
using float_plane = plane<float>;

// Integer pictures fill `planes` (bits 8 or 16: the samples' significant
// bits, 8-bit ones held in the low byte); floating-point pictures fill
// `float_planes` instead (bits 32), and `planes` stay empty.
struct channel_planes {
    per_channel<sample_plane> planes;
    per_channel<float_plane> float_planes;
    int bits = 8;  // 8 or 16: integer samples; float_bits: float samples
    static constexpr int float_bits = 32;

    [[nodiscard]] bool is_float() const { return bits == float_bits; }
    [[nodiscard]] const sample_plane& of(channel c) const { return planes[c]; }
    [[nodiscard]] const float_plane& float_of(channel c) const { return float_planes[c]; }
    [[nodiscard]] size dims() const
    {
        return is_float() ? float_planes[channel::green].dims : planes[channel::green].dims;
    }
};

// The window's composition of planes of any size and depth: the same
// normalised offsets, output size and source pixels, read in place. Output
// pixel (x, y) of channel c is source pixel origin[c] + (x, y).
struct composed_planes {
    const channel_planes* source;
    composition_layout layout;
    [[nodiscard]] size dims() const { return layout.output; }
    [[nodiscard]] int bits() const { return source->bits; }
    [[nodiscard]] bool is_float() const { return source->is_float(); }
    // Integer samples (bits 8 or 16).
    [[nodiscard]] const std::uint16_t* row(channel c, int y) const
    {
        const point origin = layout.origin[c];
        return source->of(c).row(origin.y + y) + origin.x;
    }
    // Float samples (bits 32).
    [[nodiscard]] const float* float_row(channel c, int y) const
    {
        const point origin = layout.origin[c];
        return source->float_of(c).row(origin.y + y) + origin.x;
    }
};

// Fails when the offsets leave no part common to all three channels.
[[nodiscard]] composed_planes compose_view(const channel_planes& source, channel_shifts offsets);

// The planes as they are, whole, as one picture.
[[nodiscard]] composed_planes whole_view(const channel_planes& source);

// The part of a composition in `area` (its output pixels), cut to the
// composition; empty when they do not meet.
[[nodiscard]] composed_planes crop_view(const composed_planes& picture, rect area);

}  // namespace zorv
