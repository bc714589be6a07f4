// The 8-bit levels the search reads: a robust range, so that a dead and a hot
// pixel leave the picture its spread.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "planes/stretch.h"

namespace {

using namespace zorv;

// A frame whose content spans `least` .. `greatest` (a smooth ramp with a
// ripple), plus one dead (0) and one hot (65535) pixel.
sample_plane frame_with_dead_and_hot(int side, int least, int greatest)
{
    sample_plane p({side, side});
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            const double t = (x + y) / double(2 * side - 2) * 0.9 + 0.05 * (1 + std::sin(x * 0.3) * std::cos(y * 0.2));
            p.row(y)[x] = static_cast<std::uint16_t>(std::lround(least + t * (greatest - least)));
        }
    p.row(3)[5] = 0;
    p.row(side - 4)[side - 6] = 65535;
    return p;
}

std::set<int> levels_of(const value_plane& v) { return {v.values.begin(), v.values.end()}; }

TEST(search_levels, a_dead_and_a_hot_pixel_leave_the_levels_their_spread)
{
    // Each of a 16-bit plate's three frames, content over 300 .. 1000.
    for (const int shift : {0, 40, 90}) {
        SCOPED_TRACE(shift);
        const sample_plane frame = frame_with_dead_and_hot(120, 300 + shift, 1000 + shift);
        const level_range r = robust_range(frame);
        EXPECT_GE(r.low, 300 + shift);
        EXPECT_LE(r.high, 1000 + shift);
        const value_plane v = search_levels(frame, 16).values_in({0, 0, 120, 120});
        const std::set<int> levels = levels_of(v);
        EXPECT_GE(levels.size(), 200u);  // the whole range over the plain least and greatest would leave 3
        EXPECT_EQ(*levels.begin(), 0);
        EXPECT_EQ(*levels.rbegin(), 255);
        EXPECT_EQ(v.values[3 * 120 + 5], 0);                  // the dead pixel, clamped
        EXPECT_EQ(v.values[(120 - 4) * 120 + 120 - 6], 255);  // the hot one
    }
}

TEST(search_levels, ranges_are_the_samples_at_the_shares_of_the_sorted_samples)
{
    const struct {
        const char* name;
        int count;
        std::uint16_t (*sample)(int k);
        double low, high;
    } cases[] = {
        {"0 .. 9999 once each", 10000, [](int k) { return std::uint16_t(k); }, 9, 9990},
        {"flat", 400, [](int) { return std::uint16_t(500); }, 500, 500},
        {"fewer than a thousand: least and greatest", 10, [](int k) { return std::uint16_t(k * 1000); }, 0, 9000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sample_plane p({c.count, 1});
        for (int k = 0; k < c.count; ++k) p.samples[std::size_t(k)] = c.sample(c.count - 1 - k);
        const level_range r = robust_range(p);
        EXPECT_EQ(r.low, c.low);
        EXPECT_EQ(r.high, c.high);
    }
    sample_plane flat({20, 20});
    std::fill(flat.samples.begin(), flat.samples.end(), 700);
    const value_plane v = search_levels(flat, 16).values_in({0, 0, 20, 20});
    EXPECT_EQ(levels_of(v), std::set<int>{0});
}

TEST(search_levels, eight_bit_samples_are_taken_as_they_are)
{
    sample_plane p({256, 1});
    for (int k = 0; k < 256; ++k) p.samples[std::size_t(k)] = std::uint16_t(k);
    p.samples[0] = 255, p.samples[255] = 0;
    const value_plane v = search_levels(p, 8).values_in({0, 0, 256, 1});
    for (int k = 1; k < 255; ++k) EXPECT_EQ(v.values[std::size_t(k)], k);
    EXPECT_EQ(v.values[0], 255);
}

TEST(search_levels, float_samples_are_stretched_over_their_robust_range)
{
    float_plane p({100, 100});
    for (int k = 0; k < 10000; ++k) p.samples[std::size_t(k)] = 0.25f + 0.5f * float(k) / 9999;
    p.samples[17] = -1e6f, p.samples[4000] = 1e6f, p.samples[5000] = NAN, p.samples[6000] = INFINITY;
    const level_range r = robust_range(p);
    // 9998 finite samples: -1e6, the ramp less the four replaced, 1e6; ranks 9 and 9988.
    EXPECT_NEAR(r.low, 0.25 + 0.5 * 8 / 9999.0, 1e-6);
    EXPECT_NEAR(r.high, 0.25 + 0.5 * 9991 / 9999.0, 1e-6);
    const value_plane f = search_levels(p).values_in({0, 0, 100, 100});
    EXPECT_EQ(f.values[17], 0);
    EXPECT_EQ(f.values[4000], 255);
    EXPECT_EQ(f.values[5000], 0);    // not a number
    EXPECT_EQ(f.values[6000], 255);  // infinity
    EXPECT_GE(levels_of(f).size(), 250u);
}

}  // namespace
