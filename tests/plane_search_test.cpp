// The exact alignment on planes of any width, its confidence figures, and the
// two channels searched side by side.

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "align/picture_search.h"
#include "kernel_support.h"
#include "search/align_exact.h"
#include "search/pattern_area.h"

namespace zorv {
namespace {

using byte_plane = plane<std::uint8_t>;

// A correlation below it is not trusted (as the command line flags it).
constexpr double weak_correlation = 0.5;

value_plane values_in(const byte_plane& p, const rect& area)
{
    const plane<std::uint8_t> part = crop(p, area);
    return {part.dims.width, part.dims.height, std::vector<std::int16_t>(part.samples.begin(), part.samples.end()),
            255};
}

exact_alignment align_planes(const per_channel<byte_plane>& planes, channel reference, int radius, const rect& frame)
{
    per_channel<channel_values> values;
    for (const channel c : all_channels) values[c] = [&p = planes[c]](const rect& area) { return values_in(p, area); };
    return align_exact(planes[reference].dims, values, reference, radius, frame);
}

// Soft waves and grain, as photographs have them.
std::vector<std::uint8_t> texture(size d, unsigned seed)
{
    std::mt19937 random(seed);
    std::vector<std::uint8_t> v(std::size_t(d.width) * d.height);
    for (int y = 0; y < d.height; ++y)
        for (int x = 0; x < d.width; ++x) {
            const double wave = 60 * std::sin(x / 13.0) * std::cos(y / 17.0) + 30 * std::sin((x + y) / 41.0);
            v[std::size_t(y) * d.width + x] =
                static_cast<std::uint8_t>(std::clamp(128 + wave + int(random() % 61) - 30, 0.0, 255.0));
        }
    return v;
}

// The plane's content moved by (sx, sy): its value at (x + sx, y + sy) is the base's at (x, y).
byte_plane moved(const std::vector<std::uint8_t>& base, size d, int sx, int sy)
{
    byte_plane p(d);
    for (int y = 0; y < d.height; ++y)
        for (int x = 0; x < d.width; ++x) {
            const int from_x = std::clamp(x - sx, 0, d.width - 1), from_y = std::clamp(y - sy, 0, d.height - 1);
            p.samples[std::size_t(y) * d.width + x] = base[std::size_t(from_y) * d.width + from_x];
        }
    return p;
}

// Red moved (rx, ry) and blue (bx, by) from green.
per_channel<byte_plane> shifted_planes(size d, int rx, int ry, int bx, int by)
{
    const std::vector<std::uint8_t> base = texture(d, 5);
    per_channel<byte_plane> planes;
    planes[channel::green] = moved(base, d, 0, 0);
    planes[channel::red] = moved(base, d, rx, ry);
    planes[channel::blue] = moved(base, d, bx, by);
    return planes;
}

point offset_of(const exact_alignment& a, channel c) { return a.offsets[c]; }

TEST(plane_search, finds_planted_shifts_in_planes_wider_than_a_window_row_and_trusts_them)
{
    const size d{3000, 160};
    const exact_alignment a = align_planes(shifted_planes(d, 7, -3, -12, 5), channel::green, 16, {1400, 50, 1600, 110});
    EXPECT_EQ(offset_of(a, channel::red), (point{-7, 3}));
    EXPECT_EQ(offset_of(a, channel::blue), (point{12, -5}));
    EXPECT_EQ(offset_of(a, channel::green), (point{0, 0}));
    EXPECT_FALSE(a.confidence[channel::green]);
    for (const channel c : {channel::red, channel::blue}) {
        const offset_confidence& k = *a.confidence[c];
        ASSERT_TRUE(k.correlation && k.margin);
        EXPECT_NEAR(*k.correlation, 1.0, 1e-12);  // the window holds the pattern's very pixels
        EXPECT_GT(*k.margin, 0.02);
        EXPECT_FALSE(k.on_border);
    }
}

// Offsets -radius .. radius - 1 are tried, less (-radius, 1 ... radius - 1),
// where the walk has ended: a best offset next to an untried one, or beyond
// the range, has unscored neighbours.
TEST(plane_search, a_best_offset_at_the_end_of_the_search_is_on_the_border)
{
    const int radius = 8;
    const struct {
        int shift;
        bool on_border;
    } cases[] = {{radius - 2, false}, {radius - 1, true}, {-radius + 2, false},
                 {-radius + 1, true}, {-radius, true},    {20, true}};
    for (const auto& c : cases) {
        const exact_alignment a =
            align_planes(shifted_planes({200, 120}, c.shift, 0, 0, 0), channel::green, radius, {80, 40, 120, 80});
        EXPECT_EQ(a.confidence[channel::red]->on_border, c.on_border) << "shift " << c.shift;
        EXPECT_FALSE(a.confidence[channel::blue]->on_border) << "shift " << c.shift;
    }
}

TEST(plane_search, flat_or_unrelated_content_is_not_trusted)
{
    const size d{200, 120};
    per_channel<byte_plane> planes = shifted_planes(d, 0, 0, 0, 0);
    planes[channel::red] = byte_plane(d);
    std::fill(planes[channel::red].samples.begin(), planes[channel::red].samples.end(), std::uint8_t{77});
    std::mt19937 random(99);
    planes[channel::blue] = byte_plane(d);
    for (std::uint8_t& v : planes[channel::blue].samples) v = static_cast<std::uint8_t>(random());
    const exact_alignment a = align_planes(planes, channel::green, 8, {80, 40, 120, 80});
    const offset_confidence& flat = *a.confidence[channel::red];
    EXPECT_FALSE(flat.correlation);
    EXPECT_EQ(flat.margin, 0.0);  // every offset scores the same
    const offset_confidence& unrelated = *a.confidence[channel::blue];
    ASSERT_TRUE(unrelated.correlation);
    EXPECT_LT(*unrelated.correlation, weak_correlation);
}

// Confidence comes from exact sums: the direct sum, the plain one and the FFT
// (whose rounded sums are confirmed) give the very same figures.
TEST(plane_search, every_way_of_summing_gives_the_same_result_and_confidence)
{
    const size d{400, 300};
    const per_channel<byte_plane> planes = shifted_planes(d, 9, 4, -6, -11);
    const rect cut = pattern_area({150, 100, 250, 200}, d, 32);
    const search_geometry g{d, {cut.width(), cut.height()}, 32, cut.corner()};
    const value_plane pattern = values_in(planes[channel::green], cut);
    std::optional<judged_result> first;
    for (const auto method :
         {window_correlation::method::direct, window_correlation::method::plain, window_correlation::method::fft}) {
        const plane_search search(g, pattern, {method, {}});
        for (const channel c : {channel::red, channel::blue}) {
            const judged_result r = search.find_judged(values_in(planes[c], search.region()));
            EXPECT_EQ(r.best, search.find(values_in(planes[c], search.region())));
            if (c != channel::red) continue;
            if (!first) first = r;
            EXPECT_EQ(r.best, first->best);
            EXPECT_EQ(r.confidence.correlation, first->confidence.correlation);
            EXPECT_EQ(r.confidence.margin, first->confidence.margin);
            EXPECT_EQ(r.confidence.on_border, first->confidence.on_border);
        }
    }
    EXPECT_EQ(channel_offset_of(g.start, first->best), (point{-9, -4}));
}

TEST(pattern_search, two_channels_side_by_side_find_what_one_at_a_time_finds)
{
    std::mt19937 random(3);
    const picture source = test::shifted_channels(test::random_picture(200, 160, random), 3, -2, -4, 5);
    for (const int radius : {8, 32, 70}) {
        const rect cut = pattern_area({60, 50, 140, 110}, source.dimensions(), radius);
        const picture pattern = cut_pattern(source, cut, {0, 255, 0});
        const pattern_search search({&source, &pattern, {0, 255, 0}, {}, radius, cut.corner()});
        const auto both = search.find_both({0, 0, 255}, {255, 0, 0});
        EXPECT_EQ(both[0], search.find({0, 0, 255})) << radius;
        EXPECT_EQ(both[1], search.find({255, 0, 0})) << radius;
    }
}

}  // namespace
}  // namespace zorv
