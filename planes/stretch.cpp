/*
 * Maps samples to levels 0 to 255. A constructor settles the mapping from the whole plane, as a
 * table for integer samples or a range for floats, and values_in applies it to one area at a time,
 * so areas of one plane share one scale. The object keeps only a pointer to the plane, which must
 * outlive it.
 */
#include "planes/stretch.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace zorv {
namespace {

// The ranks of the robust least and greatest among n sorted samples.
struct ranks {
    std::uint64_t low, high;
};
// For 2501 samples the ranks are floor(2.5) = 2 and ceil(2497.5) = 2498; for none, both are 0.
ranks robust_ranks(std::uint64_t n)
{
    const double last = n > 0 ? double(n - 1) : 0;
    return {static_cast<std::uint64_t>(std::floor(low_share * last)),
            static_cast<std::uint64_t>(std::ceil(high_share * last))};
}

// The bin that holds the sample of `rank` (counting from 0) in sorted order.
std::size_t bin_of_rank(const std::vector<std::uint64_t>& histogram, std::uint64_t rank)
{
    std::uint64_t seen = 0;
    for (std::size_t b = 0; b < histogram.size(); ++b) {
        seen += histogram[b];
        // Strictly greater because ranks count from 0: with 2 samples in bin 0 and 3 in bin 1,
        // rank 1 gives bin 0 and rank 2 gives bin 1.
        if (seen > rank) return b;
    }
    return histogram.empty() ? 0 : histogram.size() - 1;
}

std::uint8_t level_of(double v, level_range r)
{
    if (!(v > r.low)) return 0;  // not-a-number too
    if (v >= r.high) return 255;
    // The returns above leave v strictly between low and high, so the divisor is not 0. Over 100
    // to 355, a sample of 200 becomes level 100.
    return static_cast<std::uint8_t>(std::lround((v - r.low) * 255.0 / (r.high - r.low)));
}

}  // namespace

level_range robust_range(const sample_plane& plane)
{
    std::vector<std::uint64_t> histogram(65536, 0);
    for (const std::uint16_t v : plane.samples) ++histogram[v];
    const ranks r = robust_ranks(plane.samples.size());
    return {double(bin_of_rank(histogram, r.low)), double(bin_of_rank(histogram, r.high))};
}

level_range robust_range(const float_plane& plane)
{
    // The finite samples, copied once and partly sorted at the two ranks.
    std::vector<float> finite;
    finite.reserve(plane.samples.size());
    std::copy_if(plane.samples.begin(), plane.samples.end(), std::back_inserter(finite),
                 [](float v) { return std::isfinite(v); });
    if (finite.empty()) return {};
    const ranks r = robust_ranks(finite.size());
    const auto at = [&](std::uint64_t rank) {
        const auto nth = finite.begin() + std::ptrdiff_t(rank);
        std::nth_element(finite.begin(), nth, finite.end());
        return double(*nth);
    };
    // Read out as a value first, because the second call reorders the samples again.
    const double low = at(r.low);
    return {low, at(r.high)};
}

search_levels::search_levels(const sample_plane& plane, int bits) : plane_(&plane)
{
    level_.resize(65536);
    if (bits <= 8) {
        // The table spans every 16-bit value, so no sample can index past its end.
        for (std::size_t v = 0; v < level_.size(); ++v)
            level_[v] = static_cast<std::uint8_t>(std::min<std::size_t>(v, 255));
        return;
    }
    // One division per level, not per sample.
    const level_range r = robust_range(plane);
    for (std::size_t v = 0; v < level_.size(); ++v) level_[v] = level_of(double(v), r);
}

search_levels::search_levels(const float_plane& plane) : float_plane_(&plane), range_(robust_range(plane)) {}

value_plane search_levels::values_in(const rect& area) const
{
    // Each constructor sets one of the two pointers, which picks the branch here.
    if (float_plane_) {
        const float_plane part = crop(*float_plane_, area);
        value_plane out{part.dims.width, part.dims.height, std::vector<std::int16_t>(part.samples.size()), 255};
        std::transform(part.samples.begin(), part.samples.end(), out.values.begin(),
                       [&](float v) { return level_of(v, range_); });
        return out;
    }
    const sample_plane part = crop(*plane_, area);
    value_plane out{part.dims.width, part.dims.height, std::vector<std::int16_t>(part.samples.size()), 255};
    std::transform(part.samples.begin(), part.samples.end(), out.values.begin(),
                   [&](std::uint16_t v) { return level_[v]; });
    return out;
}

}  // namespace zorv
