#include <gtest/gtest.h>

#include "align/frame.h"
#include "kernel_support.h"

namespace zorv {
namespace {

using test::failure_of;

TEST(frame, parity_rule_moves_one_edge_by_one_pixel)
{
    struct near_case {
        std::int32_t v, far_edge, expected;
    };
    // clang-format off
    for (const auto& c : std::initializer_list<near_case>{
             {40, 60, 40}, {41, 60, 40}, {1, 0, 0}, {0, 1, 1}, {-3, 6, -2}, {5, -2, 4}, {-2, 5, -1},
             // A negative odd sum leaves a remainder of -1: no correction.
             {-1, 0, -1}, {-3, 0, -3}, {1, -4, 1}}) {
        // clang-format on
        SCOPED_TRACE(testing::Message() << c.v << " against " << c.far_edge);
        EXPECT_EQ(corrected_near_edge(c.v, c.far_edge), c.expected);
    }
    struct far_case {
        std::int32_t v, near_edge, size, expected;
    };
    // clang-format off
    for (const auto& c : std::initializer_list<far_case>{
             {59, 40, 100, 60}, {60, 40, 100, 60}, {99, 40, 100, 100}, {100, 41, 100, 99}, {101, 40, 100, 100},
             {5, 8, 100, 5} /* -3 mod 2 = -1 */}) {
        // clang-format on
        SCOPED_TRACE(testing::Message() << c.v << " against " << c.near_edge << " in " << c.size);
        EXPECT_EQ(corrected_far_edge(c.v, c.near_edge, c.size), c.expected);
    }
    EXPECT_EQ(failure_of([] { (void)corrected_near_edge(1, INT32_MAX); }), integer_overflow);
}

// The edges are set in the order top, left, right, bottom: top and left are
// corrected against the frame before (all 0 for a first frame), right and
// bottom against the new top and left.
TEST(frame, new_frame_sits_around_the_middle)
{
    struct frame_case {
        std::int32_t w, h, sw, sh;
        rect expected;
        rect previous;
    };
    const frame_case cases[] = {
        {100, 100, 100, 100, {40, 40, 60, 60}, {}},
        {99, 99, 100, 100, {38, 38, 58, 58}, {}},
        {531, 375, 532, 376, {210, 148, 318, 224}, {}},
        {639, 479, 640, 480, {254, 190, 382, 286}, {}},
        {100, 100, 100, 100, {39, 39, 59, 59}, {10, 10, 61, 61}},  // odd sums with the old far edges
        {100, 100, 100, 100, {40, 40, 60, 60}, {10, 10, 60, 60}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " after " << c.previous.right);
        const rect f = placed_frame({c.w, c.h}, {c.sw, c.sh}, c.previous);
        EXPECT_EQ(f.top, c.expected.top);
        EXPECT_EQ(f.left, c.expected.left);
        EXPECT_EQ(f.right, c.expected.right);
        EXPECT_EQ(f.bottom, c.expected.bottom);
    }
}

TEST(frame, maps_into_the_source_in_extended_precision)
{
    const rect s = map_to_source({53, 10, 60, 30}, {100, 50}, {200, 100});
    EXPECT_EQ(s.left, 105);  // 0.53 rounds just below, and 105.99... truncates
    EXPECT_EQ(s.top, 20);
    EXPECT_EQ(s.right, 120);
    EXPECT_EQ(s.bottom, 60);
    EXPECT_EQ(failure_of([] { (void)map_to_source({1, 1, 2, 2}, {0, 10}, {10, 10}); }), division_by_zero);
    EXPECT_EQ(failure_of([] { (void)map_to_source({0, 0, 2, 2}, {0, 10}, {10, 10}); }), invalid_floating_operation);
}

TEST(frame, renders_one_channel_with_rows_resampled)
{
    const picture source = test::distinct_picture(1000, 800);
    picture view(999, 799);
    render_channel(source, view, {0, 255, 0});
    ASSERT_EQ(view.width(), 998);
    ASSERT_EQ(view.height(), 799);
    // Row 500 shows source row t(500/799 × 800) = 500; row 798 shows 798.
    for (const auto& [r, s] : {std::pair{0, 0}, std::pair{500, 500}, std::pair{798, 798}})
        EXPECT_EQ(view.pixel(997, r), (bgr{0, source.pixel(997, s).green, 0}));

    // 30 x 10 over 40 x 20 becomes t(10 × 2) x t(30 × 0.5) = 20 x 15; row 7 shows t(7/15 × 20) = 9.
    const picture taller = test::distinct_picture(40, 20);
    picture small(30, 10);
    render_channel(taller, small, {0, 0, 255});
    ASSERT_EQ(small.width(), 20);
    ASSERT_EQ(small.height(), 15);
    EXPECT_EQ(small.pixel(19, 7), (bgr{0, 0, taller.pixel(19, 9).red}));

    picture wide(2100, 10);
    EXPECT_EQ(failure_of([&] { render_channel(picture(2100, 10), wide, {0, 0, 255}); }), range_check_error);
    picture any(10, 10);
    EXPECT_EQ(failure_of([&] { render_channel(picture(), any, {0, 0, 255}); }), invalid_floating_operation);
}

TEST(frame, drawing_the_outline_twice_restores_every_byte)
{
    const picture original = test::distinct_picture(30, 20);
    for (const rect r :
         {rect{4, 3, 20, 15}, rect{5, 5, 6, 12}, rect{2, 7, 25, 8}, rect{-5, -5, 40, 30}, rect{10, 10, 10, 15}}) {
        picture p = original;
        draw_focus_rect(p, r);
        draw_focus_rect(p, r);
        EXPECT_EQ(p, original);
    }
    picture p = original;
    draw_focus_rect(p, {4, 3, 20, 15});
    EXPECT_EQ(p.pixel(4, 3), original.pixel(4, 3));  // dotted: every other pixel
    EXPECT_NE(p.pixel(5, 3), original.pixel(5, 3));
    EXPECT_NE(p.pixel(18, 14), original.pixel(18, 14));
    EXPECT_EQ(p.pixel(20, 14), original.pixel(20, 14));  // right and bottom exclusive
    EXPECT_EQ(p.pixel(19, 15), original.pixel(19, 15));
    EXPECT_EQ(p.pixel(10, 8), original.pixel(10, 8));  // inside untouched
    const bgr o = original.pixel(5, 3);
    EXPECT_EQ(p.pixel(5, 3), (bgr{std::uint8_t(~o.blue), std::uint8_t(~o.green), std::uint8_t(~o.red)}));
}

}  // namespace
}  // namespace zorv
