#pragma once
// The readers of zorvane-align's option values, and the defaults that depend
// on the picture. The readers give nothing when a text is not what the option
// takes; the caller names the option in its usage error.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "search/pattern_area.h"

#include "core/channel.h"
#include "core/geometry.h"
#include "planes/composition_layout.h"

namespace zorv::cli {

// "r", "g", "b" or "red", "green", "blue".
[[nodiscard]] std::optional<channel> parse_channel(std::string_view text);
// A permutation of "r", "g", "b": the frames top to bottom.
[[nodiscard]] std::optional<std::array<channel, 3>> parse_order(std::string_view text);
// `count` decimal integers separated by commas.
[[nodiscard]] std::optional<std::vector<std::int32_t>> parse_integers(std::string_view text, std::size_t count);
// X,Y,W,H with W and H above 0, and X + W, Y + H within 32 bits.
[[nodiscard]] std::optional<rect> parse_frame(std::string_view text);
// RX,RY,GX,GY,BX,BY: each channel's offset in source pixels, (x, y) pointing
// from the channel's own place to where it is shown (as the window's offsets).
[[nodiscard]] std::optional<channel_shifts> parse_offsets(std::string_view text);

// The larger of least_radius and 5 % of the frame's shorter side.
[[nodiscard]] int default_radius(size frame);
// The middle fifth each way: from 2/5 of the size, a fifth of it across.
[[nodiscard]] rect default_frame(size frame);

}  // namespace zorv::cli
