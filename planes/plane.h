#pragma once
// A plane of samples: one channel of a picture, any size, any sample type,
// row by row without padding. Coordinates are the plane's pixels, (0, 0) its
// top-left corner.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "core/geometry.h"
#include "core/large_memory.h"

namespace zorv {

template <class T>
struct plane {
    using sample_vector = std::vector<T, large_allocator<T>>;
    size dims;
    sample_vector samples;  // row by row

    plane() = default;
    plane(size d, sample_vector s) : dims(d), samples(std::move(s)) {}
    // A plane of `d` filled with 0.
    explicit plane(size d) : dims(d), samples(std::size_t(std::max(d.width, 0)) * std::size_t(std::max(d.height, 0))) {}

    [[nodiscard]] T* row(int y) { return samples.data() + std::size_t(y) * std::size_t(dims.width); }
    [[nodiscard]] const T* row(int y) const { return samples.data() + std::size_t(y) * std::size_t(dims.width); }
};

[[nodiscard]] inline bool lies_on(const rect& area, size dims)
{
    return area.left >= 0 && area.top >= 0 && area.right <= dims.width && area.bottom <= dims.height &&
           area.width() >= 0 && area.height() >= 0;
}

// The values a search reads: one channel's samples brought to 0 .. max_value
// (at most 16 bits, signed for the SIMD sums), row by row, no padding.
struct value_plane {
    int width = 0, height = 0;
    std::vector<std::int16_t> values;
    int max_value = 0;  // no value exceeds it (for the overflow bounds)
};

// The samples of `area` (in the plane's pixels), which must lie on the plane.
template <class T>
[[nodiscard]] plane<T> crop(const plane<T>& from, const rect& area)
{
    if (!lies_on(area, from.dims)) throw std::out_of_range("crop: the area leaves the plane");
    plane<T> out({area.width(), area.height()});
    for (int y = 0; y < area.height(); ++y) std::copy_n(from.row(area.top + y) + area.left, area.width(), out.row(y));
    return out;
}

}  // namespace zorv
