/*
 * Checks how copy_channel takes one colour byte per pixel from a file picture into a source
 * picture that may already hold other channels. The loaded flags steer it: with none set the
 * source takes the file's size and its other bytes become zero, while with other channels set it
 * keeps its size and their bytes. The first test sets each flag itself after the copy, so every
 * later step there depends on the ones before.
 */
#include "workspace/channel_copy.h"

#include <gtest/gtest.h>

#include "kernel_support.h"
#include "core/errors.h"

namespace zorv {
namespace {

using test::distinct_picture;
using test::distinct_pixel;

using enum channel;

using test::failure_of;

// The index order is blue, green, red; index_of has to agree with it for the byte-by-byte
// comparison further down.
std::uint8_t byte_of(bgr p, std::size_t i) { return i == 0 ? p.blue : i == 1 ? p.green : p.red; }

// The sequence a user follows with three plates: green, then red, then a
// smaller blue, then a file one row too tall.
TEST(channel_copy, plates_loaded_one_after_another)
{
    picture source(3, 3);
    loaded_channels loaded{};
    const picture green_file = distinct_picture(100, 80);
    copy_channel(green_file, source, green, loaded);
    loaded[index_of(green)] = true;
    ASSERT_EQ(source.width(), 100);
    ASSERT_EQ(source.height(), 80);
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 100; ++x) ASSERT_EQ(source.pixel(x, y), (bgr{0, distinct_pixel(x, y).green, 0}));

    picture red_file(100, 80);
    red_file.fill({11, 22, 33});
    copy_channel(red_file, source, red, loaded);
    loaded[index_of(red)] = true;
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 100; ++x) ASSERT_EQ(source.pixel(x, y), (bgr{0, distinct_pixel(x, y).green, 33}));

    // Smaller than the source: with green and red loaded the size stays 100x80, and blue stays 0
    // outside the 60x50 corner, as the first copy left it.
    picture blue_file(60, 50);
    blue_file.fill({44, 55, 66});
    copy_channel(blue_file, source, blue, loaded);
    loaded[index_of(blue)] = true;
    ASSERT_EQ(source.width(), 100);
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 100; ++x) ASSERT_EQ(source.pixel(x, y).blue, x < 60 && y < 50 ? 44 : 0) << x << "," << y;

    // One row more than the source: the 80 rows are rewritten, then the error.
    picture tall(100, 81);
    tall.fill({0, 99, 0});
    EXPECT_EQ(failure_of([&] { copy_channel(tall, source, green, loaded); }), scan_line_out_of_range);
    // Column 7 lies within the blue file's 60 columns, so its blue depends on the row alone: 44 in
    // rows 0 to 49, 0 below.
    for (int y = 0; y < 80; ++y)
        ASSERT_EQ(source.pixel(7, y), (bgr{static_cast<std::uint8_t>(y < 50 ? 44 : 0), 99, 33}));
}

TEST(channel_copy, each_channel_takes_only_its_own_byte)
{
    const picture file = distinct_picture(9, 4);
    for (channel c : all_channels) {
        SCOPED_TRACE(index_of(c));
        picture source;
        copy_channel(file, source, c, {});
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 9; ++x)
                for (std::size_t i = 0; i < 3; ++i)
                    ASSERT_EQ(byte_of(source.pixel(x, y), i), i == index_of(c) ? byte_of(file.pixel(x, y), i) : 0);
    }
}

TEST(channel_copy, loaded_channels_keep_their_bytes_and_size)
{
    picture source = distinct_picture(6, 5);
    const picture before = source;
    picture file(4, 3);
    file.fill({200, 201, 202});
    copy_channel(file, source, blue, {false, true, true});
    EXPECT_EQ(source.width(), 6);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 6; ++x) {
            const bgr was = before.pixel(x, y);
            // Outside the 4x3 file blue keeps its former byte, although its own flag is not set.
            const bool inside = x < 4 && y < 3;
            ASSERT_EQ(source.pixel(x, y), (bgr{inside ? std::uint8_t{200} : was.blue, was.green, was.red}));
        }
}

TEST(channel_copy, a_file_wider_than_the_loaded_source_fills_the_shared_columns_only)
{
    // Extra columns are dropped without an error, unlike the extra row in the first test.
    picture source(5, 4);
    picture file(9, 4);
    file.fill({1, 2, 3});
    copy_channel(file, source, red, {false, true, false});
    EXPECT_EQ(source.width(), 5);
    for (int x = 0; x < 5; ++x) EXPECT_EQ(source.pixel(x, 3), (bgr{0, 0, 3}));
}

TEST(channel_copy, row_limit_of_2048_pixels)
{
    picture source;
    EXPECT_EQ(failure_of([&] { copy_channel(picture(2048, 2), source, green, {}); }), "");
    EXPECT_EQ(source.width(), 2048);
    picture other;
    EXPECT_EQ(failure_of([&] { copy_channel(picture(2049, 2), other, green, {}); }), range_check_error);
}

TEST(channel_copy, an_empty_file_empties_an_unloaded_source)
{
    // With no flag set the source takes the file's size, here 0x0, so its 4x4 pixels are dropped.
    picture source = distinct_picture(4, 4);
    copy_channel(picture(), source, red, {});
    EXPECT_TRUE(source.empty());
}

}  // namespace
}  // namespace zorv
