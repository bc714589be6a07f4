#pragma once
// What zorvane-align says about each input: one JSON object on a line, or one
// readable line that warns where a found offset deserves little trust.

#include <array>
#include <optional>
#include <string>

#include "search/plane_search.h"
#include "core/channel.h"
#include "core/geometry.h"
#include "workspace/compose.h"

namespace zorv::cli {

struct outcome {
    std::string input;
    std::optional<std::string> output;
    channel reference = channel::green;
    int radius = 0;
    rect frame;
    size dims;  // of each channel's picture
    channel_offsets offsets{};
    bool searched = false;                                       // false: offsets given
    bool refined = false;                                        // offsets taken at the correlation peaks
    std::array<std::optional<search_confidence>, 3> confidence;  // by index_of; the searched channels'
};

// Below these, or on the border of the search, a found offset is flagged.
inline constexpr double weak_correlation = 0.5;
inline constexpr double weak_margin = 0.02;

// Keys in this order: input, output, reference, radius, frame [X, Y, W, H],
// size [W, H], offsets {red, green, blue: [X, Y]}, confidence {channel:
// {correlation, margin, on_border, peak}} for the searched channels (absent
// when the offsets were given; a coefficient or margin without a value is
// null; peak: the offset where the correlation peaks, [X, Y]).
[[nodiscard]] std::string json_line(const outcome& o);
[[nodiscard]] std::string json_error_line(const std::string& input, const std::string& error);

// "INPUT: red X,Y (...), blue X,Y (...); reference green, radius R, frame
// X,Y,W,H -> OUTPUT", and a warning naming what is weak.
[[nodiscard]] std::string readable_line(const outcome& o);

// What makes a channel's offset doubtful, in words; empty when nothing does.
// A correlation peak beside the offset is a doubt unless the offset was refined to it.
[[nodiscard]] std::string doubts(const search_confidence& c, bool refined = false);

// A JSON string: quoted, escaped, any byte sequence not valid UTF-8 replaced by U+FFFD.
[[nodiscard]] std::string json_string(const std::string& text);

}  // namespace zorv::cli
