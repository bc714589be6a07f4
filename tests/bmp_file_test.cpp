/*
 * Checks the BMP encoder and the header check against hand-computed byte positions. Each test
 * starts from a file made by encode_bmp24, then reads fields back or overwrites header bytes at
 * fixed little-endian offsets. is_valid turns the header check's exception into a bool, so a test
 * can state acceptance and refusal alike.
 */
#include "platform/bmp_file.h"

#include <gtest/gtest.h>

#include "kernel_support.h"
#include "core/errors.h"

namespace zorv {
namespace {

using bytes = std::vector<std::uint8_t>;
using test::put_u32;

std::uint32_t get_u32(const bytes& b, std::size_t at)
{
    // The bytes are promoted to int before the shift. The top one needs the cast, since a value of
    // 128 or more shifted by 24 does not fit a signed int.
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

bool is_valid(const bytes& file)
{
    try {
        (void)check_bmp_header(file);
        return true;
    } catch (const error& e) {
        // A refusal must carry this one message; an exception of another type is not caught here
        // and fails the test.
        EXPECT_STREQ(e.what(), bitmap_not_valid);
        return false;
    }
}

TEST(bmp_file, encodes_24_bit_bottom_up_rows_padded_to_four_bytes)
{
    const picture p = test::distinct_picture(5, 3);  // 15 bytes a row, 16 in the file
    const bytes file = encode_bmp24(p);
    ASSERT_EQ(file.size(), 54u + 16 * 3);
    EXPECT_EQ(file[0], 'B');
    EXPECT_EQ(get_u32(file, 2), file.size());
    EXPECT_EQ(get_u32(file, 10), 54u);
    EXPECT_EQ(file[28], 24);
    const std::uint8_t* bottom_row_in_file = file.data() + 54;
    EXPECT_EQ(bottom_row_in_file[3 * 4 + 2], p.pixel(4, 2).red);
    // Row 0 of the picture is stored last, after the two rows below it: 54 + 2 * 16 = 86.
    const std::uint8_t* top_row_in_file = file.data() + 54 + 2 * 16;
    EXPECT_EQ(top_row_in_file[0], p.pixel(0, 0).blue);
    EXPECT_EQ(check_bmp_header(file).width, 5);
}

TEST(bmp_file, header_check_refuses_what_the_file_cannot_hold)
{
    const bytes good = encode_bmp24(test::distinct_picture(7, 4));
    EXPECT_TRUE(is_valid(good));

    bytes top_down = good;
    put_u32(top_down, 22, static_cast<std::uint32_t>(-4));
    EXPECT_TRUE(is_valid(top_down));

    struct damage {
        const char* name;
        std::function<void(bytes&)> apply;
    };
    // The good file is 7x4: 21 bytes a row padded to 24, so 54 + 96 = 150 bytes. A data offset of
    // 0xFFFFFFF0 plus those 96 bytes would wrap to 80 in 32 bits and seem to fit.
    const damage cases[] = {
        {"cut short by one byte", [](bytes& b) { b.pop_back(); }},
        {"cut inside the header", [](bytes& b) { b.resize(30); }},
        {"empty", [](bytes& b) { b.clear(); }},
        {"not a bitmap", [](bytes& b) { b[0] = 'P'; }},
        {"huge claimed size", [](bytes& b) { put_u32(b, 18, 60000), put_u32(b, 22, 60000); }},
        {"too many pixels", [](bytes& b) { put_u32(b, 18, 30000), put_u32(b, 22, 30000); }},
        {"negative width", [](bytes& b) { put_u32(b, 18, static_cast<std::uint32_t>(-7)); }},
        {"odd bit depth", [](bytes& b) { b[28] = 7; }},
        {"header size too small", [](bytes& b) { put_u32(b, 14, 20); }},
        {"header size beyond the file", [](bytes& b) { put_u32(b, 14, 4000); }},
        {"data offset beyond the file", [](bytes& b) { put_u32(b, 10, 0xFFFFFFF0u); }},
        {"run-length data beyond the file", [](bytes& b) { b[30] = 1, b[28] = 8, put_u32(b, 10, 5000); }},
    };
    for (const damage& d : cases) {
        SCOPED_TRACE(d.name);
        bytes file = good;
        d.apply(file);
        EXPECT_FALSE(is_valid(file));
    }
}

// The widest picture the composition takes, at the greatest height, passes
// the size limit; one column more does not. (A palette of one colour and
// run-length data of one end mark: the header is all there is to check.)
TEST(bmp_file, the_size_limit_takes_2049_by_32767)
{
    bytes file = encode_bmp24(test::distinct_picture(1, 1));
    file[28] = 8;
    file[30] = 1;
    // The 1x1 file already has 58 bytes, so its length stays and the padded pixel row becomes the
    // palette entry.
    file.resize(54 + 4);  // one palette entry
    put_u32(file, 46, 1);
    put_u32(file, 10, 54 + 4);
    file.insert(file.end(), {0, 1});
    for (const auto& [width, valid] : {std::pair{2049u, true}, std::pair{2050u, false}}) {
        SCOPED_TRACE(width);
        put_u32(file, 18, width);
        put_u32(file, 22, 32767);
        EXPECT_EQ(is_valid(file), valid);
    }
}

}  // namespace
}  // namespace zorv
