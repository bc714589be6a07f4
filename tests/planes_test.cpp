// Planes: crops, plates cut into frames, the 16-bit levels the search reads,
// and the composition of shifted planes.

#include <gtest/gtest.h>

#include "kernel_support.h"
#include "planes/channel_planes.h"
#include "planes/plate.h"
#include "planes/stretch.h"
#include "workspace/compose.h"

namespace zorv {
namespace {

// Takes the samples row by row; the caller must list exactly width times height of them, as the
// count is not checked here.
sample_plane plane_of(size d, const std::vector<std::uint16_t>& samples)
{
    return {d, sample_plane::sample_vector(samples.begin(), samples.end())};
}

std::vector<std::int16_t> levels_of(const sample_plane& p, int bits)
{
    return search_levels(p, bits).values_in({0, 0, p.dims.width, p.dims.height}).values;
}

TEST(search_levels, sixteen_bits_are_stretched_over_their_own_range_and_eight_bits_kept)
{
    // The range 1000 to 5000 is spread over 0 to 255: 1001 gives 0.06 and becomes 0, while 3008
    // gives 128.01 and becomes 128.
    const sample_plane deep = plane_of({5, 1}, {1000, 1001, 3000, 3008, 5000});
    EXPECT_EQ(levels_of(deep, 16), (std::vector<std::int16_t>{0, 0, 128, 128, 255}));  // 127.5 rounds up
    // Lowest and highest are equal, so there is no range to divide by; both samples must become 0.
    EXPECT_EQ(levels_of(plane_of({2, 1}, {4095, 4095}), 16), (std::vector<std::int16_t>{0, 0}));
    EXPECT_EQ(levels_of(plane_of({3, 1}, {0, 17, 255}), 8), (std::vector<std::int16_t>{0, 17, 255}));
}

TEST(plate_frames, frames_are_cut_top_to_bottom_in_the_order_named_and_the_remainder_dropped)
{
    // 10 / 3 gives frames 3 rows high and leaves row 9 over. Bottom edges are exclusive, so a
    // frame starts at the number where the one above ends.
    const per_channel<rect> bgr = plate_frames({2, 10}, {channel::blue, channel::green, channel::red});
    EXPECT_EQ(bgr[channel::blue], (rect{0, 0, 2, 3}));
    EXPECT_EQ(bgr[channel::green], (rect{0, 3, 2, 6}));
    EXPECT_EQ(bgr[channel::red], (rect{0, 6, 2, 9}));
    const per_channel<rect> rgb = plate_frames({2, 10}, {channel::red, channel::green, channel::blue});
    EXPECT_EQ(rgb[channel::red].top, 0);
    EXPECT_EQ(rgb[channel::blue].top, 6);
    // 2 / 3 is 0, which would leave frames without a single row.
    EXPECT_EQ(test::failure_of([&] {
                  (void)plate_frames({4, 2}, {channel::blue, channel::green, channel::red});
              }),
              "a plate of 4x2 pixels is too small to cut into three frames");
}

TEST(crop, takes_the_area_and_refuses_one_off_the_plane)
{
    const sample_plane p = plane_of({3, 2}, {1, 2, 3, 4, 5, 6});
    // Right and bottom are exclusive: columns 1 and 2 of both rows are taken, so samples 2, 3 and
    // then 5, 6.
    const sample_plane c = crop(p, {1, 0, 3, 2});
    EXPECT_EQ(c.dims, (size{2, 2}));
    EXPECT_EQ(std::vector<std::uint16_t>(c.samples.begin(), c.samples.end()), (std::vector<std::uint16_t>{2, 3, 5, 6}));
    EXPECT_THROW((void)crop(p, {1, 0, 4, 2}), std::out_of_range);
    EXPECT_THROW((void)crop(p, {-1, 0, 1, 1}), std::out_of_range);
}

TEST(compose_view, composes_as_the_window_does)
{
    const picture source = test::distinct_picture(23, 17);
    channel_planes planes;
    for (const channel c : all_channels) {
        sample_plane& p = planes.planes[c];
        p = sample_plane(source.dimensions());
        // Splits the picture's interleaved bytes, three to a pixel, into one plane per channel, so
        // both ways of composing start from the same samples.
        for (int y = 0; y < source.height(); ++y)
            for (int x = 0; x < source.width(); ++x) p.row(y)[x] = source.row(y)[3 * x + index_of(c)];
    }
    for (const channel_offsets& offsets :
         {channel_offsets{}, channel_offsets{3, -2, 0, 0, -4, 5}, channel_offsets{-7, -7, -9, -3, -8, -8},
          channel_offsets{1, 2, 3, 4, 5, 6}}) {
        channel_offsets window_offsets = offsets;
        picture expected;
        compose(source, window_offsets, expected);
        const composed_planes got = compose_view(planes, shifts_of(offsets));
        // The sizes must agree before the loops run: they go by the expected size and would read
        // past the end of a smaller result.
        ASSERT_EQ(got.dims(), expected.dimensions());
        for (int y = 0; y < expected.height(); ++y)
            for (int x = 0; x < expected.width(); ++x)
                for (const channel c : all_channels)
                    ASSERT_EQ(got.row(c, y)[x], expected.row(y)[3 * x + index_of(c)]) << x << "," << y;
    }
    // Moved 30 columns on a picture 23 wide, one channel shares no column with the other two.
    EXPECT_NE(test::failure_of([&] { (void)compose_view(planes, shifts_of({30, 0, 0, 0, 0, 0})); }), "");
}

}  // namespace
}  // namespace zorv
