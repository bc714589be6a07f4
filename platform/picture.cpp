/*
 * Holds a picture's pixels in one packed vector of width * height * 3 bytes and checks access to
 * it. pixel() and set_pixel() test the column themselves and leave the row to row(). Resizing to
 * other dimensions replaces the vector, so pointers from row() must not be kept across it.
 */
#include "platform/picture.h"

#include <algorithm>
#include <cstring>

#include "core/errors.h"

namespace zorv {

void check_pixel_range(long long first, long long last)
{
    // Tested first, so an empty range such as 5000..4999 passes although its ends are out of
    // bounds.
    if (last < first) return;
    if (first < 0 || last >= row_limit) fail(range_check_error);
}

picture::picture(int width, int height) { set_size(width, height); }

void picture::set_size(int width, int height)
{
    if (width < 0 || height < 0) fail(range_check_error);
    if (width == width_ && height == height_) return;
    const std::size_t new_row = static_cast<std::size_t>(width) * bytes_per_pixel;
    std::vector<std::uint8_t> resized(new_row * static_cast<std::size_t>(height), 0);
    const std::size_t kept_row = std::min(new_row, row_bytes());
    const int kept_rows = std::min(height, height_);
    // Copied row by row because the row length changes: from width 4 to width 2, row 1 moves from
    // byte 12 to byte 6.
    for (int r = 0; r < kept_rows; ++r)
        std::memcpy(resized.data() + r * new_row, bytes_.data() + r * row_bytes(), kept_row);
    // The members change only after the allocation has succeeded, so a failed one leaves the old
    // picture intact.
    bytes_ = std::move(resized);
    width_ = width;
    height_ = height;
}

std::uint8_t* picture::row(int r)
{
    if (r < 0 || r >= height_) fail(scan_line_out_of_range);
    return bytes_.data() + static_cast<std::size_t>(r) * row_bytes();
}

const std::uint8_t* picture::row(int r) const { return const_cast<picture*>(this)->row(r); }

bgr picture::pixel(int x, int y) const
{
    if (x < 0 || x >= width_) fail(range_check_error);
    const std::uint8_t* p = row(y) + static_cast<std::size_t>(x) * bytes_per_pixel;
    return {p[0], p[1], p[2]};
}

void picture::set_pixel(int x, int y, bgr value)
{
    if (x < 0 || x >= width_) fail(range_check_error);
    std::uint8_t* p = row(y) + static_cast<std::size_t>(x) * bytes_per_pixel;
    p[0] = value.blue;
    p[1] = value.green;
    p[2] = value.red;
}

void picture::fill(bgr colour)
{
    for (std::size_t i = 0; i < bytes_.size(); i += bytes_per_pixel) {
        bytes_[i] = colour.blue;
        bytes_[i + 1] = colour.green;
        bytes_[i + 2] = colour.red;
    }
}

}  // namespace zorv
