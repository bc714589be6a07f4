#pragma once
// Accepting a frame, the one exact alignment the window and the command line
// both run: the pattern is cut from the reference channel where pattern_area
// puts it, the two other channels are searched side by side from its corner,
// and each gets the offset channel_offset_of gives; the reference keeps (0, 0).
//
// Coordinates: the channels' pictures' pixels (the three are of one size),
// (0, 0) the top-left corner. Offsets point from where a channel's match lies
// to where the pattern was cut (start - match): shifting the channel by its
// offset puts the match on the pattern.

#include <array>
#include <functional>
#include <optional>

#include "core/channel.h"
#include "planes/composition_layout.h"
#include "search/plane_search.h"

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

// How far a searched channel's offset may be trusted (search_confidence, with
// the correlation's peak given as an offset like the channel's own).
struct offset_confidence {
    std::optional<double> correlation;  // at the offset found
    std::optional<double> margin;
    bool on_border = false;
    point peak;  // the offset at which Pearson's coefficient peaks
    std::optional<double> correlation_at_peak;
};

struct exact_alignment {
    rect pattern;              // where the pattern was cut; its corner is where the search started
    channel_shifts offsets;    // the reference's (0, 0)
    per_channel<point> match;  // each channel's best window's corner; the start for the reference
                               // and for a channel in which nothing was found
    per_channel<std::optional<offset_confidence>> confidence;  // the searched channels'
};

// A channel's values over any rectangle of its picture, made on demand: the
// search reads only the pattern and the region it searches.
using channel_values = std::function<value_plane(const rect&)>;

// `frame` in the pictures' pixels, mapped onto them (cut to them here).
// `to_correlation_peak`: each searched channel's offset is taken where
// Pearson's coefficient peaks rather than where the score does, which is the
// window's rule.
[[nodiscard]] exact_alignment align_exact(size pictures, const per_channel<channel_values>& values, channel reference,
                                          int radius, const rect& frame, bool to_correlation_peak = false);

}  // namespace zorv
