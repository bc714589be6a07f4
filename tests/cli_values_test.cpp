// The command line's option values and its report.

#include <gtest/gtest.h>

#include "cli/options.h"
#include "cli/report.h"
#include "workspace/compose.h"

namespace zorv::cli {
namespace {

TEST(options, values_are_read_strictly)
{
    EXPECT_EQ(parse_order("bgr"), (std::array{channel::blue, channel::green, channel::red}));
    EXPECT_EQ(parse_order("grb"), (std::array{channel::green, channel::red, channel::blue}));
    for (const char* bad : {"", "bg", "bgg", "bgrr", "BGR", "xyz"}) EXPECT_FALSE(parse_order(bad)) << bad;
    EXPECT_EQ(parse_channel("r"), channel::red);
    EXPECT_EQ(parse_channel("blue"), channel::blue);
    EXPECT_FALSE(parse_channel("R"));
    EXPECT_EQ(parse_frame("10,20,30,40"), (rect{10, 20, 40, 60}));
    EXPECT_EQ(parse_frame("+1,-2,3,4"), (rect{1, -2, 4, 2}));
    for (const char* bad : {"1,2,3", "1,2,3,4,5", "1,2,0,4", "1,2,3,-4", "a,b,c,d", "1,,3,4", "1,2,3,4,", " 1,2,3,4",
                            "2147483647,0,1,1", "1.5,2,3,4", "+-1,2,3,4"})
        EXPECT_FALSE(parse_frame(bad)) << bad;
    EXPECT_EQ(parse_offsets("1,-2,3,-4,5,-6"), shifts_of(channel_offsets{1, -2, 3, -4, 5, -6}));
    EXPECT_FALSE(parse_offsets("1,2,3,4,5"));
    EXPECT_FALSE(parse_integers("99999999999", 1));
    EXPECT_EQ(default_frame({3072, 1000}), (rect{1228, 400, 1842, 600}));
    EXPECT_EQ(default_radius({3072, 3100}), 153);
    EXPECT_EQ(default_radius({100, 3000}), least_radius);
}

TEST(report, json_strings_are_escaped_and_always_utf8)
{
    EXPECT_EQ(json_string("a\"b\\c\n\x01"), "\"a\\\"b\\\\c\\n\\u0001\"");
    EXPECT_EQ(json_string("caf\xC3\xA9 \xE2\x82\xAC"), "\"caf\xC3\xA9 \xE2\x82\xAC\"");
    EXPECT_EQ(json_string("bad \xFF \xC3 \xED\xA0\x80"),
              "\"bad \xEF\xBF\xBD \xEF\xBF\xBD \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\"");
}

TEST(report, flat_or_weakly_correlated_offsets_are_doubted)
{
    offset_confidence flat;  // no correlation: a flat pattern or window
    flat.margin = 0.0;
    offset_confidence unrelated;
    unrelated.correlation = 0.1;
    unrelated.margin = 0.5;
    EXPECT_NE(doubts(flat, {}), "");
    EXPECT_NE(doubts(unrelated, {}), "");
    offset_confidence sure{0.99, 0.5, false, {3, 4}, 0.99};
    EXPECT_EQ(doubts(sure, {3, 4}), "");
    EXPECT_NE(doubts(sure, {4, 4}), "");        // it correlates better one pixel away
    EXPECT_EQ(doubts(sure, {3, 4}, true), "");  // refined to that peak
}

}  // namespace
}  // namespace zorv::cli
