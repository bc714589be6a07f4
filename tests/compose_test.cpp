/*
 * Checks the size, normalised offsets, pixels and failures that come from composing a picture out
 * of three separately shifted colour channels. compose rewrites the offsets it is given, so a test
 * that also runs compose_reference hands each call its own copy before comparing the results. On
 * each axis the output is the source size less 1 and less the difference between the largest and
 * smallest offset, held at 0. The row functions beneath are also compared directly, scalar against
 * vector.
 */
#include "workspace/compose.h"
#include "workspace/compose_row.h"

#include <gtest/gtest.h>

#include <limits>
#include <random>

#include "kernel_support.h"
#include "core/errors.h"

namespace zorv {
namespace {

using test::distinct_picture;

using test::failure_of;

struct compose_case {
    const char* name;
    int width, height;
    // When all three offsets of an axis lie on the same side of 0, the one nearest 0 is subtracted
    // from each: x offsets -2, -5, -1 become -1, -4, 0. Offsets that include or straddle 0 stay as
    // they are.
    channel_offsets offsets, normalised;
    // For y offsets 4, 2, 7 the difference is 5, so 20 rows leave 20 - 1 - 5 = 14. A difference of
    // 40 on 6 rows gives 0, not a negative height.
    int out_width, out_height;
};

class compose_table : public testing::TestWithParam<compose_case> {};

TEST_P(compose_table, normalises_sizes_and_matches_the_definition)
{
    const compose_case& c = GetParam();
    const picture source = distinct_picture(c.width, c.height);
    channel_offsets offsets = c.offsets;
    picture out;
    compose(source, offsets, out);
    EXPECT_EQ(offsets, c.normalised);
    EXPECT_EQ(out.width(), c.out_width);
    EXPECT_EQ(out.height(), c.out_height);

    channel_offsets reference_offsets = c.offsets;
    picture reference;
    compose_reference(source, reference_offsets, reference);
    EXPECT_EQ(out, reference);
}

// Offsets are red x, red y, green x, green y, blue x, blue y.
INSTANTIATE_TEST_SUITE_P(
    examples, compose_table,
    testing::Values(compose_case{"zero", 640, 480, {0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}, 639, 479},
                    compose_case{"red_right_two", 10, 6, {2, 0, 0, 0, 0, 0}, {2, 0, 0, 0, 0, 0}, 7, 5},
                    compose_case{"red_up_one", 640, 480, {0, -1, 0, 0, 0, 0}, {0, -1, 0, 0, 0, 0}, 639, 478},
                    compose_case{"all_right_three", 20, 8, {3, 0, 3, 0, 3, 0}, {0, 0, 0, 0, 0, 0}, 19, 7},
                    compose_case{"all_left", 20, 8, {-2, 0, -5, 0, -1, 0}, {-1, 0, -4, 0, 0, 0}, 15, 7},
                    compose_case{"straddling", 20, 8, {-2, 0, 0, 0, 3, 0}, {-2, 0, 0, 0, 3, 0}, 14, 7},
                    compose_case{"all_down", 9, 20, {0, 4, 0, 2, 0, 7}, {0, 2, 0, 0, 0, 5}, 8, 14},
                    compose_case{"widest", 2049, 3, {0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}, 2048, 2},
                    compose_case{"spread_reaches_width", 10, 6, {9, 0, 0, 0, 0, 0}, {9, 0, 0, 0, 0, 0}, 0, 5},
                    compose_case{"spread_beyond_height", 10, 6, {0, -40, 0, 0, 0, 0}, {0, -40, 0, 0, 0, 0}, 9, 0},
                    compose_case{"empty_source", 0, 0, {0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// With red moved right by 2, output column x pairs red from source column x with green and blue
// from x + 2. The output is 10 - 1 - 2 = 7 wide, so the rightmost column read is 6 + 2 = 8.
TEST(compose, red_shifted_right_takes_red_from_the_left)
{
    const picture source = distinct_picture(10, 6);
    channel_offsets offsets{2, 0, 0, 0, 0, 0};
    picture out;
    compose(source, offsets, out);
    for (int y = 0; y < out.height(); ++y)
        for (int x = 0; x < out.width(); ++x) {
            SCOPED_TRACE(testing::Message() << "pixel " << x << "," << y);
            const bgr o = out.pixel(x, y);
            EXPECT_EQ(o.red, source.pixel(x, y).red);
            EXPECT_EQ(o.green, source.pixel(x + 2, y).green);
            EXPECT_EQ(o.blue, source.pixel(x + 2, y).blue);
        }
}

TEST(compose, red_nudged_up_takes_red_from_the_row_below)
{
    const picture source = distinct_picture(64, 48);
    channel_offsets offsets{0, -1, 0, 0, 0, 0};
    picture out;
    compose(source, offsets, out);
    for (int y = 0; y < out.height(); ++y)
        for (int x = 0; x < out.width(); ++x) {
            const bgr o = out.pixel(x, y);
            // Rows count downwards, so an offset of -1 lifts red and source row y + 1 supplies it.
            ASSERT_EQ(o.red, source.pixel(x, y + 1).red);
            ASSERT_EQ(o.green, source.pixel(x, y).green);
            ASSERT_EQ(o.blue, source.pixel(x, y).blue);
        }
}

TEST(compose, fast_path_equals_reference_on_random_offsets_and_widths)
{
    std::mt19937 random(20261217);
    std::uniform_int_distribution<int> offset(-9, 9);
    // Widths around the 16-pixel period of the vector path reach its tail code.
    for (int width : {1, 2, 3, 15, 16, 17, 18, 19, 31, 33, 34, 35, 47, 49, 50, 97, 130}) {
        // Two offsets can differ by up to 18, so widths up to 19 may leave no columns, while 23
        // rows leave at least 23 - 1 - 18 = 4.
        const picture source = distinct_picture(width, 23);
        for (int trial = 0; trial < 20; ++trial) {
            channel_offsets a{};
            for (auto& v : a) v = offset(random);
            channel_offsets b = a;
            picture fast, reference;
            compose(source, a, fast);
            compose_reference(source, b, reference);
            SCOPED_TRACE(testing::Message() << "width " << width << " trial " << trial);
            ASSERT_EQ(a, b);
            ASSERT_EQ(fast, reference);
        }
    }
}

// Every vector version against the scalar one, on rows whose lengths reach
// each version's tail code, from three different places in one buffer.
TEST(compose_row, vector_versions_equal_the_scalar_one)
{
    using version = void (*)(std::uint8_t*, row_sources, std::size_t);
    std::vector<std::pair<const char*, version>> versions{{"sse2", compose_row_sse2}, {"dispatch", compose_row}};
    // Calling AVX2 code on a processor without it would end the run with an illegal instruction.
    if (cpu_has_avx2()) versions.emplace_back("avx2", compose_row_avx2);

    std::mt19937 random(3);
    std::vector<std::uint8_t> source(4096);
    for (auto& b : source) b = static_cast<std::uint8_t>(random());
    for (std::size_t pixels : {1, 15, 16, 17, 31, 32, 33, 63, 64, 65, 95, 97, 300}) {
        const std::size_t n = 3 * pixels;
        // The longest row is 3 * 300 = 900 bytes, so the three stretches never overlap and the
        // last ends at 2900 of 4096.
        const std::uint8_t* const from[3] = {source.data() + 3, source.data() + 1000, source.data() + 2000};
        std::vector<std::uint8_t> expected(n + 64, 0xEE), got(n + 64, 0xEE);
        compose_row_scalar(expected.data(), from, n);
        for (const auto& [name, compose_row_version] : versions) {
            SCOPED_TRACE(testing::Message() << name << ", " << pixels << " pixels");
            // Refilled for each version, or bytes left by the one before could hide some that this
            // one failed to write.
            std::fill(got.begin(), got.end(), 0xEE);
            compose_row_version(got.data(), from, n);
            ASSERT_EQ(got, expected);  // the guard bytes past the row included
        }
    }
}

// A source 2050 wide gives 2049 columns, the last being column 2048, which fails; the table's 2049
// wide source ends at column 2047 and passes.
TEST(compose, output_reaching_column_2048_is_a_range_check_error)
{
    const picture source(2050, 3);
    channel_offsets offsets{};
    picture out(5, 5);
    EXPECT_EQ(failure_of([&] { compose(source, offsets, out); }), range_check_error);
    EXPECT_EQ(out.width(), 2049);  // sized before the first row failed

    // A shift to the right moves the plane column limit with it.
    const picture narrower(2049, 3);
    channel_offsets shifted{1, 0, 0, 0, 0, 0};
    EXPECT_EQ(failure_of([&] { compose(narrower, shifted, out); }), "");
    // The output here has only 2050 - 1 - 1 = 2048 columns, yet its last one needs green and blue
    // from source column 2048.
    const picture wider(2050, 3);
    channel_offsets shifted_wider{1, 0, 0, 0, 0, 0};
    EXPECT_EQ(failure_of([&] { compose(wider, shifted_wider, out); }), range_check_error);
}

TEST(compose, offsets_beyond_32_bits_are_an_integer_overflow)
{
    const picture source = distinct_picture(10, 6);
    constexpr auto big = std::numeric_limits<std::int32_t>::max();
    constexpr auto small = std::numeric_limits<std::int32_t>::min();
    // In the first case red x less green x is 2147483647 + 1, one more than 32 bits hold. The
    // second has equal x offsets, a difference of 0, and must fail all the same.
    for (channel_offsets o : {channel_offsets{big, 0, -1, 0, 0, 0}, channel_offsets{small, 0, small, 0, small, 0},
                              channel_offsets{0, small, 0, 1, 0, 0}}) {
        picture out;
        EXPECT_EQ(failure_of([&] { compose(source, o, out); }), integer_overflow);
    }
}

}  // namespace
}  // namespace zorv
