#pragma once
// The bitmap file format at the byte level, for the two things Qt's decoder
// does not do for us: refusing a header whose claimed size the file cannot
// hold (before anything of that size is allocated), and writing exactly a
// 24-bit BMP.

#include <cstdint>
#include <span>
#include <vector>

#include "platform/picture.h"

namespace zorv {

// The largest picture we agree to decode: 32767 pixels a side and 2049 x 32767
// pixels in all (the widest picture the composition's row limit takes, at any
// height), far below what a hostile header can claim.
inline constexpr std::int64_t max_picture_side = 32767;
inline constexpr std::int64_t max_picture_pixels = 2049 * max_picture_side;

struct bmp_header {
    std::int64_t width = 0;
    std::int64_t height = 0;  // rows, whichever way they are stored
    bool run_length = false;  // run-length data, which may skip pixels
};

// Reads and sanity-checks the headers of a BMP file held in `file`. Fails with
// "Bitmap image is not valid" when the headers are cut short or malformed, when
// the claimed size is absurd, or when uncompressed pixel data would run past
// the end of the file, or run-length data ends without its end-of-bitmap mark
// or runs past the end of a row.
[[nodiscard]] bmp_header check_bmp_header(std::span<const std::uint8_t> file);

// A complete 24-bit BMP file of `p`: bottom-up rows padded to four bytes.
[[nodiscard]] std::vector<std::uint8_t> encode_bmp24(const picture& p);

}  // namespace zorv
