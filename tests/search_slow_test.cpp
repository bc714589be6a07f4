// One large search on the FFT path against the reference: slow without
// optimisation, so kept apart (label "slow") for the sanitizer build to skip.

#include <gtest/gtest.h>

#include <random>

#include "align/frame.h"
#include "align/picture_search.h"
#include "kernel_support.h"

namespace zorv {
namespace {

// A 2048 x 1536 picture, the frame a first framing mode puts in its middle,
// radius 64: the correlation goes through the FFT and its rounded sums are
// confirmed.
TEST(search_slow, fast_agrees_with_the_reference_on_a_large_picture_at_radius_64)
{
    std::mt19937 random(13);
    const picture source = test::shifted_channels(test::random_picture(2048, 1536, random), 5, -3, -4, 6);
    const rect f = proposed_frame(2048, 1536);
    const picture pattern = cut_pattern(source, {f.left, f.top, f.right, f.bottom}, {0, 255, 0});
    for (const channel_mask& mask : {channel_mask{0, 0, 255}, channel_mask{255, 0, 0}}) {
        const search_request q{&source, &pattern, {0, 255, 0}, mask, 64, f.left, f.top};
        const search_result expected = search_reference(q);
        EXPECT_EQ(search_fast(q), expected);
        // Whatever the cost model chooses, the FFT with its confirmed sums too.
        EXPECT_EQ(pattern_search(q, {window_correlation::method::fft, {}}).find(mask), expected);
    }
}

}  // namespace
}  // namespace zorv
