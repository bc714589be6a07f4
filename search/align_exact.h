#pragma once
// Accepting a frame, for planes of any size: what the window does with its
// picture, here with three 8-bit planes. The pattern is cut from the reference
// channel where pattern_area puts it, the two other channels are searched
// side by side from its corner, and each gets the offset channel_offset_of
// gives; the reference keeps (0, 0).

#include <array>
#include <functional>
#include <optional>

#include "search/plane_search.h"
#include "core/channel.h"
#include "workspace/compose.h"

namespace zorv {

// The channels searched for each reference, in the order they are searched.
[[nodiscard]] constexpr std::array<channel, 2> searched_channels(channel reference)
{
    switch (reference) {
    case channel::red: return {channel::green, channel::blue};
    case channel::green: return {channel::red, channel::blue};
    default: return {channel::red, channel::green};
    }
}

struct plane_alignment {
    channel_offsets offsets{};
    std::array<std::optional<search_confidence>, 3> confidence;  // by index_of; the searched channels'
};

// A channel's values over any rectangle of its picture, made on demand: the
// search reads only the pattern and the region it searches.
using channel_values = std::function<value_plane(const rect&)>;

// `values` by index_of(channel), for pictures of `dims`; `frame` in their pixels.
[[nodiscard]] plane_alignment align_planes(size dims, const std::array<channel_values, 3>& values, channel reference,
                                           int radius, const rect& frame, bool to_correlation_peak = false);

// The same for three 8-bit planes of one size.
// `to_correlation_peak`: each searched channel's offset is taken where
// Pearson's coefficient peaks (search_confidence::correlation_peak) rather
// than where the score does, which is the window's rule.
[[nodiscard]] plane_alignment align_planes(const std::array<byte_plane, 3>& planes, channel reference, int radius,
                                           const rect& frame, bool to_correlation_peak = false);

}  // namespace zorv
