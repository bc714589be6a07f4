#include "platform/bmp_file.h"

#include <algorithm>
#include <cstring>

#include "core/errors.h"

namespace zorv {
namespace {

constexpr std::size_t file_header_size = 14;
constexpr std::size_t core_header_size = 12;  // the old OS/2 layout, 16-bit sizes
constexpr std::size_t info_header_size = 40;
constexpr std::size_t os2_header_size = 64;

std::uint32_t read_u32(std::span<const std::uint8_t> b, std::size_t at)
{
    return std::uint32_t{b[at]} | std::uint32_t{b[at + 1]} << 8 | std::uint32_t{b[at + 2]} << 16 |
           std::uint32_t{b[at + 3]} << 24;
}

std::uint16_t read_u16(std::span<const std::uint8_t> b, std::size_t at)
{
    return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}

void write_u32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

void write_u16(std::vector<std::uint8_t>& b, std::size_t at, std::uint16_t v)
{
    b[at] = static_cast<std::uint8_t>(v);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

[[noreturn]] void not_valid() { fail(bitmap_not_valid); }

std::int64_t padded_row_bytes(std::int64_t width, std::int64_t bits_per_pixel)
{
    return (width * bits_per_pixel + 31) / 32 * 4;
}

// Walks run-length data without decoding it: every code must be complete, no
// run may pass the end of its row (the decoder would cut a literal run short
// and read the rest of its pixels as codes), and the data must reach its
// end-of-bitmap mark before the file ends. A run or an escape of 0, 0 (end of
// line), 0, 1 (end of bitmap), 0, 2, dx, dy (delta) or 0, n followed by n
// literal pixels padded to a whole number of 16-bit words.
bool run_length_data_complete(std::span<const std::uint8_t> data, int bits_per_pixel, std::int64_t width)
{
    std::size_t at = 0;
    std::int64_t x = 0;
    while (at + 2 <= data.size()) {
        const std::uint8_t count = data[at], code = data[at + 1];
        at += 2;
        if (count != 0) {
            x += count;
            if (x > width) return false;
            continue;
        }
        if (code == 0) {
            x = 0;
            continue;
        }
        if (code == 1) return true;
        if (code == 2) {
            if (at + 2 > data.size()) return false;
            x += data[at];
            at += 2;
            continue;
        }
        x += code;
        if (x > width) return false;
        const std::size_t literal_bytes = bits_per_pixel == 8 ? code : (code + 1u) / 2;
        at += (literal_bytes + 1) / 2 * 2;
    }
    return false;
}

// Where the headers, the palette and the colour masks end. The decoder reads
// the pixel data from the data offset only when it lies beyond them, and
// straight after them otherwise.
std::int64_t headers_end(std::span<const std::uint8_t> file, std::size_t header_size, std::int64_t bits,
                         std::int64_t compression)
{
    const bool core = header_size == core_header_size;
    const std::int64_t colours_used = core ? 0 : read_u32(file, 46);
    const std::int64_t palette = bits <= 8 ? (colours_used != 0 ? colours_used : std::int64_t{1} << bits) : 0;
    // Headers of 40 and of 64 bytes (the later OS/2 layout) hold no colour
    // masks: they follow the header.
    constexpr std::int64_t bit_fields = 3;
    const bool masks_follow = header_size == info_header_size || header_size == os2_header_size;
    const std::int64_t masks = compression == bit_fields && masks_follow && (bits == 16 || bits == 32) ? 12 : 0;
    return static_cast<std::int64_t>(file_header_size + header_size) + palette * (core ? 3 : 4) + masks;
}

}  // namespace

bmp_header check_bmp_header(std::span<const std::uint8_t> file)
{
    if (file.size() < file_header_size + core_header_size) not_valid();
    if (file[0] != 'B' || file[1] != 'M') not_valid();
    const std::int64_t data_offset = read_u32(file, 10);
    const std::size_t header_size = read_u32(file, file_header_size);
    if (header_size < core_header_size || file.size() < file_header_size + header_size) not_valid();

    std::int64_t width = 0, height = 0, bits = 0, compression = 0;
    if (header_size == core_header_size) {
        width = read_u16(file, 18);
        height = read_u16(file, 20);
        bits = read_u16(file, 24);
    } else {
        if (header_size < info_header_size) not_valid();
        width = static_cast<std::int32_t>(read_u32(file, 18));
        height = static_cast<std::int32_t>(read_u32(file, 22));
        bits = read_u16(file, 28);
        compression = read_u32(file, 30);
    }
    if (height < 0) height = -height;  // top-down rows
    if (width < 0 || width > max_picture_side || height > max_picture_side) not_valid();
    if (width * height > max_picture_pixels) not_valid();
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) not_valid();

    constexpr std::int64_t uncompressed = 0, run_length_8 = 1, run_length_4 = 2, bit_fields = 3;
    const auto file_size = static_cast<std::int64_t>(file.size());
    const std::int64_t data_start = std::max(data_offset, headers_end(file, header_size, bits, compression));
    if (compression == uncompressed || compression == bit_fields) {
        if (data_start + padded_row_bytes(width, bits) * height > file_size) not_valid();
    } else if (compression == run_length_8 || compression == run_length_4) {
        if (data_start > file_size ||
            !run_length_data_complete(file.subspan(data_start), static_cast<int>(bits), width))
            not_valid();
    }
    return {width, height, compression == run_length_8 || compression == run_length_4};
}

std::vector<std::uint8_t> encode_bmp24(const picture& p)
{
    const std::int64_t row_size = padded_row_bytes(p.width(), 24);
    const std::int64_t image_size = row_size * p.height();
    const std::int64_t file_size = static_cast<std::int64_t>(file_header_size + info_header_size) + image_size;
    if (file_size > 0xFFFFFFFFll) fail(range_check_error);

    std::vector<std::uint8_t> out(static_cast<std::size_t>(file_size), 0);
    out[0] = 'B';
    out[1] = 'M';
    write_u32(out, 2, static_cast<std::uint32_t>(file_size));
    write_u32(out, 10, file_header_size + info_header_size);
    write_u32(out, 14, info_header_size);
    write_u32(out, 18, static_cast<std::uint32_t>(p.width()));
    write_u32(out, 22, static_cast<std::uint32_t>(p.height()));  // positive: bottom-up
    write_u16(out, 26, 1);                                       // planes
    write_u16(out, 28, 24);                                      // bits per pixel
    write_u32(out, 34, static_cast<std::uint32_t>(image_size));
    write_u32(out, 38, 3780);  // 96 dots per inch, as pixels per metre
    write_u32(out, 42, 3780);

    std::uint8_t* data = out.data() + file_header_size + info_header_size;
    for (int r = 0; r < p.height(); ++r) std::memcpy(data + (p.height() - 1 - r) * row_size, p.row(r), p.row_bytes());
    return out;
}

}  // namespace zorv
