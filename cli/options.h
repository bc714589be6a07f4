#pragma once
// What one run of zorvane-align is asked to do, and the readers of its option
// values. The readers give nothing when a text is not what the option takes;
// the caller names the option in its usage error.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/channel.h"
#include "core/geometry.h"
#include "workspace/compose.h"

namespace zorv::cli {

enum class input_kind {
    colour,    // each input a colour picture
    plate,     // each input three frames stacked top to bottom
    separate,  // one input of three single-channel files
};

struct job {
    input_kind kind = input_kind::colour;
    std::array<channel, 3> plate_order{channel::blue, channel::green, channel::red};  // top to bottom
    std::array<std::string, 3> separate_files;                                        // by index_of(channel)
    channel reference = channel::green;
    std::optional<int> radius;
    std::optional<rect> frame;
    std::optional<channel_offsets> offsets;  // given: applied, no search
    std::string output;                      // empty: nothing written
    std::string format;                      // for outputs into a folder: an extension, or empty
    bool json = false;
    bool quiet = false;
    bool timing = false;
    bool refine = false;  // offsets where the correlation peaks, not the score
    std::vector<std::string> inputs;
};

// The least radius, as in the window.
inline constexpr int min_radius = 8;

// "r", "g", "b" or "red", "green", "blue".
[[nodiscard]] std::optional<channel> parse_channel(std::string_view text);
// A permutation of "r", "g", "b": the frames top to bottom.
[[nodiscard]] std::optional<std::array<channel, 3>> parse_order(std::string_view text);
// `count` decimal integers separated by commas.
[[nodiscard]] std::optional<std::vector<std::int32_t>> parse_integers(std::string_view text, std::size_t count);
// X,Y,W,H with W and H above 0, and X + W, Y + H within 32 bits.
[[nodiscard]] std::optional<rect> parse_frame(std::string_view text);
// RX,RY,GX,GY,BX,BY.
[[nodiscard]] std::optional<channel_offsets> parse_offsets(std::string_view text);

[[nodiscard]] const char* channel_name(channel c);

// The larger of min_radius and 5 % of the frame's shorter side.
[[nodiscard]] int default_radius(size frame);
// The middle fifth each way: from 2/5 of the size, a fifth of it across.
[[nodiscard]] rect default_frame(size frame);

}  // namespace zorv::cli
