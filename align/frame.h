#pragma once
// The frame's geometry: the parity rule of its edges, where it starts, how it
// maps from the view into the source picture, the reference channel shown
// alone, and the dotted outline drawn by inverting pixels.

#include <cstdint>

#include "align/picture_search.h"
#include "platform/picture.h"

namespace zorv {

// The parity rule keeps the frame's width and height even. A proposed top or
// left moves by one toward 0 when its sum with the opposite edge is positive
// and odd (a remainder takes the sign of its dividend: odd negatives stay);
// a proposed right or bottom moves by one away from the opposite edge, unless
// it has reached the source picture's size.
[[nodiscard]] std::int32_t corrected_near_edge(std::int32_t v, std::int32_t far_edge);
[[nodiscard]] std::int32_t corrected_far_edge(std::int32_t v, std::int32_t near_edge, std::int32_t source_size);

// Where a new frame is proposed on a view of width x height: a fifth of each
// side, around the middle (n div 2 - n/10 and n div 2 + n/10 - 1, n/10 as the
// product with one tenth in extended precision, truncated).
[[nodiscard]] rect proposed_frame(std::int32_t width, std::int32_t height);

// Where a new framing mode puts the frame on a view: the proposed edges set
// one by one (top, left, right, bottom), each corrected by the parity rule
// against the opposite edge as it stands then, `previous` for the first two
// (all 0 before any frame); right and bottom are held to the source's size.
[[nodiscard]] rect placed_frame(size view, size source, const rect& previous = {});

// The frame in view pixels mapped into source pixels, edge by edge:
// t((edge ÷ view size) × source size).
[[nodiscard]] rect map_to_source(const rect& frame, size view, size source);

// Renders one channel of `source` into `view`: rows resampled to the view's
// height, columns taken one for one, every byte ANDed with the mask's. The
// view takes the size t(VH × (SW ÷ SH)) x t(VW × (SH ÷ SW)).
void render_channel(const picture& source, picture& view, const channel_mask& mask);

// A dotted outline of the rectangle (right and bottom exclusive), every other
// pixel inverted; drawing the same outline again restores every byte. Pixels
// outside the picture are left alone.
void draw_focus_rect(picture& p, const rect& r);

}  // namespace zorv
