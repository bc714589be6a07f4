/*
 * Checks a fast picture search, and the correlation sums it can decide on, against plain reference
 * versions of the same results. The search tests typically cut a pattern out of a source through
 * the green mask, ask where another channel matches it near a start, and compare search_fast or
 * pattern_search with search_reference or with a place known beforehand. The correlation tests
 * hold window_correlation and placement_sum to the exact integers of correlate_naive. Random
 * content comes from generators with fixed seeds, and the tables of cases name the current one
 * through SCOPED_TRACE, so a failure points at its input.
 */
#include <gtest/gtest.h>

#include <random>
#include <tuple>
#include <utility>

#include "search/correlate.h"
#include "align/picture_search.h"
#include "kernel_support.h"

namespace zorv {
namespace {

using test::failure_of;
using test::random_picture;
using test::shifted_channels;

// Members run blue, green, red, the order bgr pixels use too, so red is the last of the three.
constexpr channel_mask blue{255, 0, 0}, green{0, 255, 0}, red{0, 0, 255};

// The request keeps the addresses of both pictures, not copies: they must outlive it, and later
// changes to them show in the next search. Green is fixed as the pattern's own mask, which is why
// the tests cut their patterns with green.
search_request request(const picture& source, const picture& pattern, channel_mask searched, int radius, int sx, int sy)
{
    return {&source, &pattern, green, searched, radius, sx, sy};
}

// Every offset from -R to R - 1 must leave the window on the picture and clear
// of its last two columns and rows.
TEST(search, the_searchable_part_keeps_every_offset_within_the_radius_usable)
{
    struct part_case {
        rect area;
        int width, height, radius;
        rect expected;
    } cases[] = {
        {{40, 30, 61, 47}, 120, 90, 8, {40, 30, 61, 47}},    // far from the edges: all of it
        {{0, 0, 61, 47}, 120, 90, 8, {8, 8, 61, 47}},        // at the top-left corner
        {{40, 30, 120, 90}, 120, 90, 8, {40, 30, 111, 81}},  // at the bottom-right corner
        {{40, 30, 61, 47}, 120, 90, 40, {40, 40, 61, 47}},   // a larger radius
        {{0, 30, 10, 47}, 120, 90, 8, {8, 30, 10, 47}},      // a sliver left
        {{0, 30, 8, 47}, 120, 90, 8, {}},                    // nothing left
        {{40, 30, 61, 47}, 120, 90, 60, {}},                 // a radius beyond half the picture
        {{40, 30, 61, 47}, 120, 90, 2147483647, {}},
    };
    for (const part_case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.area.left << "," << c.area.top << " R=" << c.radius);
        // Right and bottom are exclusive. In the corner case the right edge is 120 - 8 - 1 = 111;
        // the largest offset, 7, moves it to 118, which leaves columns 118 and 119 free. On the
        // left the limit is the radius itself, since offset -8 from column 8 lands on column 0.
        const rect part = searchable_part(c.area, {c.width, c.height}, c.radius);
        // An empty part may come back with any non-positive width or height, so all such results
        // are compared as the one empty rect.
        EXPECT_EQ(part.width() > 0 && part.height() > 0 ? part : rect{}, c.expected);
        if (part.width() <= 0 || part.height() <= 0) continue;
        // The walk then scores every offset it reaches within the radius.
        const search_geometry g{c.width, c.height, part.width(), part.height(), c.radius, part.left, part.top};
        for (int dy = -c.radius; dy < c.radius; ++dy)
            for (int dx = -c.radius; dx < c.radius; ++dx)
                if (dx > -c.radius || dy <= 0) {
                    // The leftmost column, dx = -R, is asked about only up to dy = 0, because the
                    // walk does not reach the rest of it. For R = 8 that leaves 16 * 16 - 7 = 249
                    // offsets to judge.
                    EXPECT_EQ(judge(g, dx, dy), judgement::scored) << dx << "," << dy;
                }
    }
}

TEST(search, finds_each_channel_where_its_content_moved)
{
    std::mt19937 random(1);
    // The first pair of shifts moves red by (3, 2), the second moves blue by (-5, 4), and green
    // stays. From the start (40, 30) the matches therefore lie at (43, 32) and (35, 34), all
    // within radius 8.
    const picture source = shifted_channels(random_picture(120, 90, random), 3, 2, -5, 4);
    const picture pattern = cut_pattern(source, {40, 30, 61, 47}, green);
    for (const auto& [mask, x, y] : {std::tuple{red, 43, 32}, std::tuple{blue, 35, 34}, std::tuple{green, 40, 30}}) {
        const search_result expected{true, x, y};
        EXPECT_EQ(search_reference(request(source, pattern, mask, 8, 40, 30)), expected);
        EXPECT_EQ(search_fast(request(source, pattern, mask, 8, 40, 30)), expected);
    }
}

TEST(search, cuts_the_pattern_with_the_mask)
{
    const picture source = test::distinct_picture(30, 20);
    const picture pattern = cut_pattern(source, {4, 3, 11, 9}, red);
    ASSERT_EQ(pattern.width(), 7);
    ASSERT_EQ(pattern.height(), 6);
    // Pattern pixel (2, 5) comes from (4 + 2, 3 + 5) = (6, 8) in the source, and the red mask
    // clears its blue and green.
    EXPECT_EQ(pattern.pixel(2, 5), (bgr{0, 0, source.pixel(6, 8).red}));
    // Columns stop at 2047 even on a wider picture: a right edge of 2049 would read column 2048
    // and fails, while 2048, being exclusive, still passes and gives 48 columns.
    EXPECT_EQ(failure_of([&] { (void)cut_pattern(picture(2100, 4), {2000, 0, 2049, 4}, red); }), range_check_error);
    EXPECT_EQ(cut_pattern(picture(2100, 4), {2000, 0, 2048, 4}, red).width(), 48);
    // The source is 30 wide, so a right edge of 31 leaves the picture.
    EXPECT_EQ(failure_of([&] { (void)cut_pattern(source, {25, 0, 31, 4}, red); }), range_check_error);
}

// Green columns alternate 0 and 200; red is the same. Every even shift scores
// alike, every odd one lower.
picture striped(int width, int height)
{
    picture p(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const std::uint8_t v = x % 2 ? 200 : 0;
            p.set_pixel(x, y, {0, v, v});
        }
    return p;
}

TEST(search, of_equal_scores_the_first_in_walk_order_wins)
{
    // All rows are alike, so a vertical shift changes no score and only the parity of dx counts. A
    // later offset must score strictly higher to displace an earlier one; if an equal score were
    // enough, the winner would be the last even shift rather than the first.
    const picture source = striped(80, 60);
    const picture pattern = cut_pattern(source, {20, 20, 31, 31}, green);
    struct tie_case {
        const char* name;
        int sx, sy;
        search_result best;
    };
    const tie_case cases[] = {
        {"the start scores like the others", 20, 20, {true, 20, 20}},
        // 80 - 11 - 1 = 68: the start is out at the right; ring 1 is odd, ring 2 begins at (-2, 0).
        {"the start is not scored", 68, 20, {true, 66, 20}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(search_reference(request(source, pattern, red, 8, c.sx, c.sy)), c.best);
        EXPECT_EQ(search_fast(request(source, pattern, red, 8, c.sx, c.sy)), c.best);
    }
}

TEST(search, finds_nothing_when_the_start_is_not_scored_and_nothing_scores_above_zero)
{
    const picture source(80, 60);  // black: every score is 0
    // A start that can be scored is the result to beat, even with score 0. Without one, an offset
    // has to score above 0 to be taken, so from column 68 nothing is found, whereas from column 20
    // the start itself is returned.
    const picture pattern = cut_pattern(source, {20, 20, 31, 31}, green);
    EXPECT_EQ(search_reference(request(source, pattern, red, 8, 68, 20)), search_result{});
    EXPECT_EQ(search_fast(request(source, pattern, red, 8, 68, 20)), search_result{});
    EXPECT_EQ(search_fast(request(source, pattern, red, 8, 20, 20)), (search_result{true, 20, 20}));
}

TEST(search, ignores_the_patterns_last_row_and_column_and_the_pictures_last_three)
{
    std::mt19937 random(5);
    picture source = shifted_channels(random_picture(60, 50, random), 2, 1, 0, 0);
    picture pattern = cut_pattern(source, {40, 30, 51, 41}, green);
    // Because the request points at source and pattern, the pixels painted below are what the
    // second pair of searches reads, with no new request needed.
    const search_request q = request(source, pattern, red, 8, 40, 30);
    const search_result before = search_reference(q);
    // Row 10 and column 10 are the last of the 11 by 11 pattern.
    for (int k = 0; k < 11; ++k) {
        pattern.set_pixel(10, k, {0, 255, 0});
        pattern.set_pixel(k, 10, {0, 255, 0});
    }
    // The last window scored starts at column 60 - 11 - 2 = 47 and, without its own last column,
    // reads up to 47 + 9 = 56. Columns 57 to 59 are never looked at, and by the same count for
    // height 50 neither are rows 47 to 49.
    for (int k = 0; k < 60; ++k)
        for (int last = 1; last <= 3; ++last) {
            source.set_pixel(std::min(k, 59), 50 - last, {9, 9, 9});
            if (k < 50) source.set_pixel(60 - last, k, {9, 9, 9});
        }
    EXPECT_EQ(search_reference(q), before);
    EXPECT_EQ(search_fast(q), before);
}

TEST(search, a_window_reading_column_2048_fails_like_the_row_limit)
{
    const picture source(2100, 40);
    const picture pattern(30, 10);
    // From 2008 the walk reaches L = 2008 + 7, whose window reads up to 2015 + 28 = 2043: in.
    EXPECT_EQ(failure_of([&] { (void)search_fast(request(source, pattern, red, 8, 2008, 10)); }), "");
    // From 2013 the start is still in range, but offset 7 gives L = 2020 and reads column 2020 +
    // 28 = 2048. From 2030 the start already reads 2058. One such window on the walk is enough to
    // fail the whole search, in both versions.
    for (const int sx : {2013, 2030}) {
        SCOPED_TRACE(sx);
        EXPECT_EQ(failure_of([&] { (void)search_reference(request(source, pattern, red, 8, sx, 10)); }),
                  range_check_error);
        EXPECT_EQ(failure_of([&] { (void)search_fast(request(source, pattern, red, 8, sx, 10)); }), range_check_error);
    }
}

TEST(search, a_pattern_two_pixels_across_divides_by_zero)
{
    std::mt19937 random(3);
    const picture source = random_picture(40, 40, random);
    // Two pixels in one direction are enough to make the divisor zero, here the width and below
    // the height. Random content divides a nonzero value by zero; a black picture divides zero by
    // zero, which floating-point arithmetic reports as an invalid operation instead, hence the two
    // different errors.
    const picture two_wide = cut_pattern(source, {10, 10, 12, 20}, green);
    EXPECT_EQ(failure_of([&] { (void)search_fast(request(source, two_wide, red, 8, 10, 10)); }), division_by_zero);
    const picture black(40, 40);
    const picture black_two = cut_pattern(black, {10, 10, 20, 12}, green);
    EXPECT_EQ(failure_of([&] { (void)search_fast(request(black, black_two, red, 8, 10, 10)); }),
              invalid_floating_operation);
}

// The fast search against the reference: random pictures and frames, near
// the edges and far from them, odd pattern sizes, radii 8 to 40.
TEST(search, fast_agrees_with_the_reference)
{
    std::mt19937 random(11);
    // Both bounds are included. The order in which a call's arguments are evaluated is left to the
    // compiler, and the distribution's method to the library, so the same seed may give other
    // trials on another toolchain.
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
    for (int trial = 0; trial < 60; ++trial) {
        const int w = pick(24, 140), h = pick(24, 110);
        picture source =
            shifted_channels(random_picture(w, h, random), pick(-6, 6), pick(-6, 6), pick(-9, 9), pick(-9, 9));
        if (trial % 3 == 0) source = random_picture(w, h, random);  // nothing to find: near ties
        // At least 3 pixels each way keeps clear of the division by zero that a size of 2 brings.
        const int pw = pick(3, w / 2), ph = pick(3, h / 2);
        const int left = pick(0, w - pw), top = pick(0, h - ph);
        const picture pattern = cut_pattern(source, {left, top, left + pw, top + ph}, green);
        const int radius = pick(8, 40);
        // The start may miss the cut by up to 3 pixels and may even be negative, so starts that
        // cannot be scored are compared as well.
        const int sx = left + pick(-3, 3), sy = top + pick(-3, 3);
        for (const channel_mask& mask : {red, blue}) {
            SCOPED_TRACE(testing::Message() << "trial " << trial << ": " << w << "x" << h << " pattern " << pw << "x"
                                            << ph << " R=" << radius << " start " << sx << "," << sy);
            ASSERT_EQ(search_fast(request(source, pattern, mask, radius, sx, sy)),
                      search_reference(request(source, pattern, mask, radius, sx, sy)));
        }
    }
}

// Values are drawn from 0 to max_value inclusive and laid out row by row. The bound is also handed
// to the plane as its stated maximum, so no value may exceed it.
value_plane random_plane(int width, int height, int max_value, std::mt19937& random)
{
    value_plane p{width, height, std::vector<std::int16_t>(std::size_t(width) * height), max_value};
    std::uniform_int_distribution<int> value(0, max_value);
    for (auto& v : p.values) v = static_cast<std::int16_t>(value(random));
    return p;
}

TEST(correlation, both_methods_give_the_exact_sums)
{
    std::mt19937 random(2);
    // Widths around the vector and block sizes reach every tail.
    for (const int aw : {1, 15, 16, 17, 31, 33, 100}) {
        for (const auto& [bw, bh] : {std::pair{1, 1}, std::pair{7, 3}, std::pair{8, 9}, std::pair{17, 5}}) {
            for (const int max_value : {255, 765}) {
                const int ah = 1 + aw % 13;
                const value_plane a = random_plane(aw, ah, max_value, random);
                // For each of the bw by bh placements of a to lie wholly on b, b must be larger by
                // the box less one. With a 16 by 4 and a box of 7 by 3, b is 22 by 6 and there are
                // 21 sums.
                const value_plane b = random_plane(bw + aw - 1, bh + ah - 1, max_value, random);
                SCOPED_TRACE(testing::Message() << "a " << aw << "x" << ah << " box " << bw << "x" << bh);
                const auto expected = correlate_naive(a, b, bw, bh);
                for (const auto m : {window_correlation::method::direct, window_correlation::method::plain,
                                     window_correlation::method::fft})
                    EXPECT_EQ(window_correlation(a, bw, bh, m)(b).values, expected);
                // The corner placements are the ones where a wrong stride or an offset wrong by
                // one would read the wrong cells. Sums are stored by rows of bw.
                for (const int dy : {0, bh - 1})
                    for (const int dx : {0, bw - 1})
                        EXPECT_EQ(placement_sum(a, b, dx, dy), expected[std::size_t(dy) * bw + dx]);
            }
        }
    }
}

TEST(correlation, large_planes_of_the_brightest_values_stay_exact)
{
    std::mt19937 random(4);
    const value_plane a = random_plane(600, 500, 765, random);
    // The bound on one sum is 600 * 500 * 765 * 765, about 1.76e11, well past 32 bits, yet each
    // has to match to the last unit.
    const value_plane b = random_plane(600 + 63, 500 + 63, 765, random);
    const correlation_sums fft = window_correlation(a, 64, 64, window_correlation::method::fft)(b);
    EXPECT_TRUE(fft.rounded);
    EXPECT_EQ(window_correlation(a, 64, 64, window_correlation::method::direct)(b).values, fft.values);
    // A full naive run would need 64 * 64 placements of 300000 products, so only a 3 by 2 box is
    // computed. Its entry 5 is dx = 2, dy = 1, the same placement as entry 64 + 2 in rows of 64.
    EXPECT_EQ(correlate_naive(a, b, 3, 2)[5], fft.values[64 + 2]);
    EXPECT_EQ(placement_sum(a, b, 2, 1), fft.values[64 + 2]);
}

// Either check failing sends the whole plane to the exact direct sum: an
// a-priori bound that is not met, or one output straying from its integer.
TEST(correlation, the_fft_falls_back_to_the_direct_sum_when_a_check_fails)
{
    std::mt19937 random(6);
    const value_plane a = random_plane(40, 30, 255, random);
    const value_plane b = random_plane(40 + 15, 30 + 15, 255, random);
    const auto exact = correlate_naive(a, b, 16, 16);
    // The trial's number drives the a-priori check, and its function may alter each output before
    // rounding. A shift of 0.34 at (5, 9) touches one of 256 outputs, but rounded must turn false
    // for the plane as a whole, while the values stay exact either way.
    const struct {
        const char* name;
        fft_trial trial;
        bool rounded;
    } cases[] = {
        {"both checks pass", {}, true},
        {"bound not met", {1e30, {}}, false},
        {"one output a third off its integer",
         {20, [](int dx, int dy, double v) { return dx == 5 && dy == 9 ? v + 0.34 : v; }},
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const correlation_sums sums = window_correlation(a, 16, 16, window_correlation::method::fft, c.trial)(b);
        EXPECT_EQ(sums.rounded, c.rounded);
        EXPECT_EQ(sums.values, exact);
    }
}

TEST(correlation, the_fft_is_used_only_within_its_memory_budget)
{
    EXPECT_TRUE(fft_fits_budget(407, 307, 256, 256));
    EXPECT_TRUE(fft_fits_budget(2047, 1000, 1, 2000));
    // A large radius on a tall picture: some 1.4 GB as an FFT.
    EXPECT_FALSE(fft_fits_budget(1000, 6000, 1048, 10000));
    // 30000 * 30000 is 900 million values; at eight bytes each that is 7.2 billion bytes, more
    // than 32 bits hold, so the estimate must not wrap round to a small size.
    EXPECT_FALSE(fft_fits_budget(30000, 30000, 64, 64));
}

// The FFT's sums, rounded, may be off by whole units while passing every
// check. The search decides on exact sums all the same: here every rounded
// sum is moved by up to 4 either way, on pictures full of exact ties (a
// pattern repeating every 5 pixels) and on plain textures.
TEST(search, rounded_sums_off_by_whole_units_still_give_the_exact_result)
{
    std::mt19937 random(12);
    const picture tile = random_picture(5, 5, random);
    picture repeating(90, 80);
    for (int y = 0; y < repeating.height(); ++y)
        for (int x = 0; x < repeating.width(); ++x) repeating.set_pixel(x, y, tile.pixel(x % 5, y % 5));
    const picture textured = shifted_channels(random_picture(90, 80, random), 2, -1, -3, 2);
    // Whole units leave the distance to the nearest integer as it was, so the rounding check
    // cannot notice them. Offset (0, 0) is moved by -4 and (1, 0) by 7 - 4 = 3, so exact ties come
    // apart in the rounded sums.
    search_tuning off_by_units{window_correlation::method::fft,
                               {20, [](int dx, int dy, double v) { return v + double((dx * 7 + dy * 3) % 9 - 4); }}};
    // as_const gives both addresses the same type; a braced list of a picture* and a const
    // picture* would not compile.
    for (const picture* source : {&std::as_const(repeating), &textured})
        for (const auto& [left, top, radius] : {std::tuple{30, 25, 8}, std::tuple{40, 33, 12}}) {
            SCOPED_TRACE(testing::Message() << (source == &repeating ? "repeating " : "textured ") << left << "," << top
                                            << " R=" << radius);
            const picture pattern = cut_pattern(*source, {left, top, left + 21, top + 17}, green);
            const search_request q = request(*source, pattern, red, radius, left, top);
            // One search object answers for several masks in turn, so a call to find must not
            // disturb the next. The reference takes its mask from the request, hence the copy.
            const pattern_search search(q, off_by_units);
            for (const channel_mask& mask : {red, blue, green}) {
                search_request r = q;
                r.searched_mask = mask;
                EXPECT_EQ(search.find(mask), search_reference(r));
            }
        }
}

}  // namespace
}  // namespace zorv
