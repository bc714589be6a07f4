#pragma once
// Sizes, points and rectangles in whole pixels, the one vocabulary every layer
// uses: pictures, views, frames, monitors, offsets.

#include <cstdint>

namespace zorv {

struct size {
    std::int32_t width = 0, height = 0;
    friend bool operator==(const size&, const size&) = default;
};

// A position, or an offset between two positions.
struct point {
    std::int32_t x = 0, y = 0;
    friend bool operator==(const point&, const point&) = default;
};

// Right and bottom are exclusive: a rectangle from (left, top) to (right, bottom)
// holds (right - left) x (bottom - top) pixels.
struct rect {
    std::int32_t left = 0, top = 0, right = 0, bottom = 0;
    [[nodiscard]] constexpr std::int32_t width() const { return right - left; }
    [[nodiscard]] constexpr std::int32_t height() const { return bottom - top; }
    [[nodiscard]] constexpr point corner() const { return {left, top}; }
    friend bool operator==(const rect&, const rect&) = default;
};

}  // namespace zorv
