#pragma once
// A picture of 24 bits per pixel: rows top to bottom, each pixel three bytes in
// the order blue, green, red, rows packed without padding.
//
// Pixel rows are addressed as arrays of `row_limit` pixels: an operation that
// would touch pixel 2048 or beyond of a row fails with "Range check error".
// Operations test that limit once, before their loops; `row()` tests the row.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/channel.h"
#include "core/geometry.h"

namespace zorv {

inline constexpr int row_limit = 2048;
inline constexpr int bytes_per_pixel = 3;

struct bgr {
    std::uint8_t blue = 0, green = 0, red = 0;
    friend bool operator==(const bgr&, const bgr&) = default;
};

// Fails with "Range check error" when pixels first..last of a row are not all
// inside 0..2047. An empty range (last < first) touches nothing and passes.
void check_pixel_range(long long first, long long last);

class picture {
public:
    picture() = default;
    picture(int width, int height);

    [[nodiscard]] int width() const { return width_; }
    [[nodiscard]] int height() const { return height_; }
    [[nodiscard]] zorv::size dimensions() const { return {width_, height_}; }
    [[nodiscard]] bool empty() const { return width_ == 0 || height_ == 0; }

    // Changes the size, keeping the top-left region the two sizes share; new
    // pixels are black. Negative sizes fail with "Range check error".
    void set_size(int width, int height);

    // Row access; a row outside the picture fails with "Scan line index out of range".
    [[nodiscard]] std::uint8_t* row(int r);
    [[nodiscard]] const std::uint8_t* row(int r) const;

    [[nodiscard]] bgr pixel(int x, int y) const;
    void set_pixel(int x, int y, bgr value);
    void fill(bgr colour);

    [[nodiscard]] const std::vector<std::uint8_t>& bytes() const { return bytes_; }
    [[nodiscard]] std::size_t row_bytes() const { return static_cast<std::size_t>(width_) * bytes_per_pixel; }

    friend bool operator==(const picture&, const picture&) = default;

private:
    int width_ = 0;
    int height_ = 0;
    std::vector<std::uint8_t> bytes_;
};

}  // namespace zorv
