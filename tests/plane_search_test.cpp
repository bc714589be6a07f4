// The search on planes of any width, its confidence figures, the two channels
// searched side by side, and the command line's planes: plates, the 16-bit
// stretch, the composition and the option readers.

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "search/align_exact.h"
#include "align/picture_search.h"
#include "cli/options.h"
#include "planes/channel_planes.h"
#include "cli/report.h"
#include "kernel_support.h"

namespace zorv {
namespace {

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
    byte_plane p{d, std::vector<std::uint8_t>(base.size())};
    for (int y = 0; y < d.height; ++y)
        for (int x = 0; x < d.width; ++x) {
            const int from_x = std::clamp(x - sx, 0, d.width - 1), from_y = std::clamp(y - sy, 0, d.height - 1);
            p.samples[std::size_t(y) * d.width + x] = base[std::size_t(from_y) * d.width + from_x];
        }
    return p;
}

// Red moved (rx, ry) and blue (bx, by) from green.
std::array<byte_plane, 3> shifted_planes(size d, int rx, int ry, int bx, int by)
{
    const std::vector<std::uint8_t> base = texture(d, 5);
    std::array<byte_plane, 3> planes;
    planes[index_of(channel::green)] = moved(base, d, 0, 0);
    planes[index_of(channel::red)] = moved(base, d, rx, ry);
    planes[index_of(channel::blue)] = moved(base, d, bx, by);
    return planes;
}

point offset_of(const plane_alignment& a, channel c) { return {a.offsets[x_slot(c)], a.offsets[y_slot(c)]}; }

TEST(plane_search, finds_planted_shifts_in_planes_wider_than_a_window_row_and_trusts_them)
{
    const size d{3000, 160};
    const plane_alignment a = align_planes(shifted_planes(d, 7, -3, -12, 5), channel::green, 16, {1400, 50, 1600, 110});
    EXPECT_EQ(offset_of(a, channel::red), (point{-7, 3}));
    EXPECT_EQ(offset_of(a, channel::blue), (point{12, -5}));
    EXPECT_EQ(offset_of(a, channel::green), (point{0, 0}));
    EXPECT_FALSE(a.confidence[index_of(channel::green)]);
    for (const channel c : {channel::red, channel::blue}) {
        const search_confidence& k = *a.confidence[index_of(c)];
        ASSERT_TRUE(k.correlation && k.margin);
        EXPECT_NEAR(*k.correlation, 1.0, 1e-12);  // the window holds the pattern's very pixels
        EXPECT_GT(*k.margin, cli::weak_margin);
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
        const plane_alignment a =
            align_planes(shifted_planes({200, 120}, c.shift, 0, 0, 0), channel::green, radius, {80, 40, 120, 80});
        EXPECT_EQ(a.confidence[index_of(channel::red)]->on_border, c.on_border) << "shift " << c.shift;
        EXPECT_FALSE(a.confidence[index_of(channel::blue)]->on_border) << "shift " << c.shift;
    }
}

TEST(plane_search, flat_or_unrelated_content_is_not_trusted)
{
    const size d{200, 120};
    std::array<byte_plane, 3> planes = shifted_planes(d, 0, 0, 0, 0);
    planes[index_of(channel::red)] = byte_plane{d, std::vector<std::uint8_t>(std::size_t(200) * 120, 77)};
    std::mt19937 random(99);
    planes[index_of(channel::blue)] = byte_plane{d, std::vector<std::uint8_t>(std::size_t(200) * 120)};
    for (std::uint8_t& v : planes[index_of(channel::blue)].samples) v = static_cast<std::uint8_t>(random());
    const plane_alignment a = align_planes(planes, channel::green, 8, {80, 40, 120, 80});
    const search_confidence& flat = *a.confidence[index_of(channel::red)];
    EXPECT_FALSE(flat.correlation);
    EXPECT_EQ(flat.margin, 0.0);  // every offset scores the same
    const search_confidence& unrelated = *a.confidence[index_of(channel::blue)];
    ASSERT_TRUE(unrelated.correlation);
    EXPECT_LT(*unrelated.correlation, cli::weak_correlation);
    EXPECT_NE(cli::doubts(flat), "");
    EXPECT_NE(cli::doubts(unrelated), "");
}

// Confidence comes from exact sums: the direct sum, the plain one and the FFT
// (whose rounded sums are confirmed) give the very same figures.
TEST(plane_search, every_way_of_summing_gives_the_same_result_and_confidence)
{
    const size d{400, 300};
    const std::array<byte_plane, 3> planes = shifted_planes(d, 9, 4, -6, -11);
    const rect cut = pattern_area({150, 100, 250, 200}, d, 32);
    const search_geometry g{d, {cut.width(), cut.height()}, 32, cut.corner()};
    const value_plane pattern = values_in(planes[index_of(channel::green)], cut);
    std::optional<judged_result> first;
    for (const auto method :
         {window_correlation::method::direct, window_correlation::method::plain, window_correlation::method::fft}) {
        const plane_search search(g, pattern, {method, {}});
        for (const channel c : {channel::red, channel::blue}) {
            const judged_result r = search.find_judged(values_in(planes[index_of(c)], search.region()));
            EXPECT_EQ(r.best, search.find(values_in(planes[index_of(c)], search.region())));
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

namespace cli {
namespace {

sample_plane plane(size d, const std::vector<std::uint16_t>& samples)
{
    return {d, sample_vector(samples.begin(), samples.end())};
}
std::vector<std::uint16_t> samples_of(const sample_plane& p) { return {p.samples.begin(), p.samples.end()}; }

TEST(search_plane, sixteen_bits_are_stretched_over_their_own_range_and_eight_bits_kept)
{
    const sample_plane deep = plane({5, 1}, {1000, 1001, 3000, 3008, 5000});
    EXPECT_EQ(search_plane(deep, 16).samples, (std::vector<std::uint8_t>{0, 0, 128, 128, 255}));  // 127.5 rounds up
    EXPECT_EQ(search_plane(plane({2, 1}, {4095, 4095}), 16).samples, (std::vector<std::uint8_t>{0, 0}));
    EXPECT_EQ(search_plane(plane({3, 1}, {0, 17, 255}), 8).samples, (std::vector<std::uint8_t>{0, 17, 255}));
}

TEST(cut_plate, frames_are_cut_top_to_bottom_in_the_order_named_and_the_remainder_dropped)
{
    std::vector<std::uint16_t> rows;
    for (std::uint16_t r = 0; r < 10; ++r) rows.insert(rows.end(), {r, r});  // 2 x 10, each row its number
    const sample_plane plate = plane({2, 10}, rows);
    const channel_planes bgr = cut_plate(plate, {channel::blue, channel::green, channel::red}, 16);
    EXPECT_EQ(bgr.dims(), (size{2, 3}));
    EXPECT_EQ(samples_of(bgr.of(channel::blue)), (std::vector<std::uint16_t>{0, 0, 1, 1, 2, 2}));
    EXPECT_EQ(samples_of(bgr.of(channel::green)), (std::vector<std::uint16_t>{3, 3, 4, 4, 5, 5}));
    EXPECT_EQ(samples_of(bgr.of(channel::red)), (std::vector<std::uint16_t>{6, 6, 7, 7, 8, 8}));
    EXPECT_EQ(bgr.bits, 16);
    const channel_planes rgb = cut_plate(plate, *parse_order("rgb"), 8);
    EXPECT_EQ(rgb.of(channel::red).samples[0], 0);
    EXPECT_EQ(rgb.of(channel::blue).samples[0], 6);
    EXPECT_EQ(test::failure_of([&] {
                  (void)cut_plate(plane({4, 2}, std::vector<std::uint16_t>(8)), {}, 8);
              }),
              "a plate of 4x2 pixels is too small to cut into three frames");
}

TEST(compose_planes, composes_as_the_window_does)
{
    const picture source = test::distinct_picture(23, 17);
    channel_planes planes;
    for (const channel c : all_channels) {
        sample_plane& p = planes.planes[index_of(c)];
        p.dims = source.dimensions();
        for (int y = 0; y < source.height(); ++y)
            for (int x = 0; x < source.width(); ++x) p.samples.push_back(source.row(y)[3 * x + index_of(c)]);
    }
    for (const channel_offsets& offsets :
         {channel_offsets{}, channel_offsets{3, -2, 0, 0, -4, 5}, channel_offsets{-7, -7, -9, -3, -8, -8},
          channel_offsets{1, 2, 3, 4, 5, 6}}) {
        channel_offsets window_offsets = offsets;
        picture expected;
        compose(source, window_offsets, expected);
        const channel_planes got = compose_planes(planes, offsets);
        ASSERT_EQ(got.dims(), expected.dimensions());
        for (int y = 0; y < expected.height(); ++y)
            for (int x = 0; x < expected.width(); ++x)
                for (const channel c : all_channels)
                    ASSERT_EQ(got.of(c).row(y)[x], expected.row(y)[3 * x + index_of(c)]) << x << "," << y;
    }
    EXPECT_NE(test::failure_of([&] { (void)compose_planes(planes, {30, 0, 0, 0, 0, 0}); }), "");
}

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
    EXPECT_EQ(parse_offsets("1,-2,3,-4,5,-6"), (channel_offsets{1, -2, 3, -4, 5, -6}));
    EXPECT_FALSE(parse_offsets("1,2,3,4,5"));
    EXPECT_FALSE(parse_integers("99999999999", 1));
    EXPECT_EQ(default_frame({3072, 1000}), (rect{1228, 400, 1842, 600}));
    EXPECT_EQ(default_radius({3072, 3100}), 153);
    EXPECT_EQ(default_radius({100, 3000}), min_radius);
}

TEST(report, json_strings_are_escaped_and_always_utf8)
{
    EXPECT_EQ(json_string("a\"b\\c\n\x01"), "\"a\\\"b\\\\c\\u000a\\u0001\"");
    EXPECT_EQ(json_string("caf\xC3\xA9 \xE2\x82\xAC"), "\"caf\xC3\xA9 \xE2\x82\xAC\"");
    EXPECT_EQ(json_string("bad \xFF \xC3 \xED\xA0\x80"),
              "\"bad \xEF\xBF\xBD \xEF\xBF\xBD \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\"");
}

}  // namespace
}  // namespace cli
}  // namespace zorv
