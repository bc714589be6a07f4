#pragma once
// What the registration looks at: each frame brought to 0..1 over its own
// robust range, a pyramid of halved levels, the gradient magnitude (which a
// record of other brightness, gamma or inverted contrast shares), and the
// usable area (no saturated or black areas, nor the edges of plate borders).
//
// Coordinates: a level's pixels; pixel (x, y) of level k covers frame pixels
// 2^k x .. 2^k (x + 1) - 1, so frame point p lies at (p + 0.5) / 2^k - 0.5.

#include <cstdint>
#include <memory>
#include <vector>

#include "planes/plane.h"

namespace zorv::reg {

using image = plane<float>;
using mask = plane<std::uint8_t>;  // 1: usable

// A level read as normalised values: samples of a frame (of floats or 16-bit
// integers), or of a level made from it, each scaled as (v - low) * scale and
// clipped to -0.25 .. 1.25. A frame is read in place: no copy of it is made.
struct level_view {
    const image* floats = nullptr;
    const plane<std::uint16_t>* integers = nullptr;
    float low = 0, scale = 1;
    int factor = 1;  // frame pixels per level pixel
    // For 16-bit samples: normalised() of every value, read in its place
    // (the interpolation reads each sample many times).
    std::shared_ptr<const std::vector<float>> table = nullptr;

    [[nodiscard]] size dims() const { return floats ? floats->dims : integers->dims; }
    [[nodiscard]] float at(int x, int y) const
    {
        if (floats) return normalised(floats->row(y)[x]);
        return table ? (*table)[integers->row(y)[x]] : normalised(float(integers->row(y)[x]));
    }
    [[nodiscard]] float normalised(float v) const
    {
        const float n = (v - low) * scale;
        // NaN (a FITS file's blank pixels) reads as the range's low end.
        return n >= -0.25f ? (n <= 1.25f ? n : 1.25f) : -0.25f;
    }
    // Row y's values into `out` (dims().width of them), as at() reads them.
    void read_row(int y, float* out) const;
};

// A frame's view scaled so that its 0.5th percentile is 0 and its 99.5th is
// 1: one hot or dead pixel changes nothing, and what lies beyond the range (a
// saturated patch) stays recognisable.
[[nodiscard]] level_view normalised_view(const image& frame);
[[nodiscard]] level_view normalised_view(const plane<std::uint16_t>& frame);
// A level already normalised.
[[nodiscard]] level_view view_of(const image& level, int factor);

// The view's values as a level of their own.
[[nodiscard]] image materialised(const level_view& level);

// Half the size each way (the odd last row or column dropped), each pixel
// the mean of four.
[[nodiscard]] image halved(const level_view& level);

// The magnitude of the Sobel gradient; 0 on the outermost pixels.
[[nodiscard]] image gradient_magnitude(const image& level);

// Pixels of areas neither saturated nor black (their 3 x 3 mean within
// 0.01 .. 0.99 after normalising; such an area's fringe, up to `fringe`
// pixels out where that mean stays under 0.05 or over 0.95, counted with it),
// and farther than `margin` pixels from any that are, or from the level's edge.
[[nodiscard]] mask usable_area(const image& normalised_level, int margin, int fringe = 0);

// The mean and population standard deviation of the values under the mask.
struct spread {
    double mean = 0, deviation = 0;
    std::int64_t count = 0;
};
[[nodiscard]] spread spread_of(const image& values, const mask* usable = nullptr);

}  // namespace zorv::reg
