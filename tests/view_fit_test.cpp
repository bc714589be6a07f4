#include "workspace/view_fit.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <tuple>

namespace zorv {
namespace {

struct fit_case {
    size picture, client, drawn;
};

class view_fit : public testing::TestWithParam<fit_case> {};

TEST_P(view_fit, drawn_size)
{
    const fit_case& c = GetParam();
    EXPECT_EQ(drawn_size(c.picture, c.client), c.drawn);
}

INSTANTIATE_TEST_SUITE_P(table, view_fit,
                         testing::Values(fit_case{{531, 375}, {531, 375}, {531, 375}},    // fits exactly
                                         fit_case{{10, 400}, {531, 375}, {9, 375}},       // portrait, too high
                                         fit_case{{2000, 1500}, {531, 375}, {500, 375}},  // landscape limited by height
                                         fit_case{{2000, 1000}, {531, 375}, {531, 265}},  // landscape limited by width
                                         fit_case{{600, 600}, {531, 375}, {375, 375}},    // square counts as portrait
                                         fit_case{{300, 700}, {100, 375}, {100, 233}},    // portrait limited by width
                                         fit_case{{0, 900}, {531, 375}, {0, 0}},          // nothing to draw
                                         fit_case{{40, 30}, {-2, -2}, {0, 0}}));          // a view with no room

TEST(picture_position, pointer_positions_map_to_the_picture_pixel_under_them)
{
    struct position_case {
        int position, picture_size, drawn_size, expected;
    } cases[] = {
        {37, 100, 100, 37},                       // natural size: the position itself
        {-3, 100, 100, -3},                       //
        {0, 2000, 500, 0},                        // four picture pixels to a drawn one
        {1, 2000, 500, 4},                        //
        {499, 2000, 500, 1996},                   //
        {500, 2000, 500, 2000},                   // just past the drawing: past the picture
        {-1, 2000, 500, -4},                      // left of the drawing: left of the picture
        {-1, 3, 2, -2},                           // rounded down, not toward 0
        {2, 3, 2, 3},                             //
        {1, 3, 2, 1},                             //
        {7, 0, 0, 7},                             // nothing drawn
        {2147483647, 2147483647, 1, 2147483647},  // held in range
    };
    for (const position_case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.position << " on " << c.drawn_size << " of " << c.picture_size);
        EXPECT_EQ(picture_position(c.position, c.picture_size, c.drawn_size), c.expected);
    }
}

TEST(drawn_position, picture_positions_map_to_where_they_are_drawn)
{
    for (const auto& [position, picture_size, drawn_size, expected] :
         {std::tuple{37, 100, 100, 37}, std::tuple{0, 2000, 500, 0}, std::tuple{3, 2000, 500, 0},
          std::tuple{4, 2000, 500, 1}, std::tuple{2000, 2000, 500, 500}, std::tuple{-1, 2000, 500, -1},
          std::tuple{-4, 2000, 500, -1}, std::tuple{-5, 2000, 500, -2}, std::tuple{7, 0, 0, 7}}) {
        SCOPED_TRACE(testing::Message() << position << " of " << picture_size << " on " << drawn_size);
        EXPECT_EQ(drawn_position(position, picture_size, drawn_size), expected);
    }
}

// An edge's reach counts screen pixels: on a picture drawn at a quarter it
// reaches four times as many picture pixels, ends excluded.
TEST(within_screen_reach, the_tolerance_counts_screen_pixels)
{
    struct reach_case {
        std::int64_t position, edge;
        int picture_size, drawn_size;
        bool within;
    } cases[] = {
        {47, 40, 100, 100, true},       {48, 40, 100, 100, false},       {33, 40, 100, 100, true},
        {32, 40, 100, 100, false},      {40 + 31, 40, 2000, 500, true},  {40 + 32, 40, 2000, 500, false},
        {40 - 31, 40, 2000, 500, true}, {40 - 32, 40, 2000, 500, false}, {40 + 11, 40, 3, 2, true},
        {40 + 12, 40, 3, 2, false},     {48, 40, 0, 0, false},           {-2147483648LL, 2147483647, 4000, 1, false},
    };
    for (const reach_case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.position << " from " << c.edge << " on " << c.drawn_size << " of "
                                        << c.picture_size);
        EXPECT_EQ(within_screen_reach(c.position, c.edge, 8, c.picture_size, c.drawn_size), c.within);
    }
}

}  // namespace
}  // namespace zorv
