/*
 * Checks that a picture refuses rows and pixels outside it and keeps its contents through a
 * resize, with failure_of turning each refusal into text to compare with the expected message.
 */
#include "platform/picture.h"

#include <gtest/gtest.h>

#include "kernel_support.h"
#include "core/errors.h"

namespace zorv {
namespace {

using test::failure_of;

TEST(picture, row_access_is_limited_to_the_picture)
{
    picture p(4, 3);
    EXPECT_EQ(failure_of([&] { (void)p.row(2); }), "");
    EXPECT_EQ(failure_of([&] { (void)p.row(3); }), scan_line_out_of_range);
    EXPECT_EQ(failure_of([&] { (void)p.row(-1); }), scan_line_out_of_range);
    EXPECT_EQ(failure_of([&] { (void)p.pixel(4, 0); }), range_check_error);
    EXPECT_EQ(failure_of([&] { (void)picture().row(0); }), scan_line_out_of_range);
}

TEST(picture, pixel_range_check_stops_at_2048)
{
    EXPECT_EQ(failure_of([] { check_pixel_range(0, 2047); }), "");
    EXPECT_EQ(failure_of([] { check_pixel_range(0, 2048); }), range_check_error);
    EXPECT_EQ(failure_of([] { check_pixel_range(-1, 3); }), range_check_error);
    // The last index lies below the first, so the range is empty and passes although both ends are
    // past 2047.
    EXPECT_EQ(failure_of([] { check_pixel_range(5000, 4999); }), "");  // nothing touched
}

TEST(picture, resizing_keeps_the_shared_top_left_region)
{
    picture p = test::distinct_picture(5, 4);
    const picture before = p;
    // Going from 5x4 to 3x6 drops the last two columns and adds rows 4 and 5, which must read as
    // bgr{}.
    p.set_size(3, 6);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 3; ++x) EXPECT_EQ(p.pixel(x, y), y < 4 ? before.pixel(x, y) : bgr{});
    EXPECT_EQ(failure_of([&] { p.set_size(-1, 2); }), range_check_error);
    // The refused resize must leave the width set by the call before it.
    EXPECT_EQ(p.width(), 3);
}

}  // namespace
}  // namespace zorv
