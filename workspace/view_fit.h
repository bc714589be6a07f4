#pragma once
// Where the view draws its picture: from its top-left corner, at natural size
// when it fits, else scaled down with its proportions kept.

#include <cstdint>

#include "core/geometry.h"

namespace zorv {

// The drawn size of a w x h picture in a view whose client area is cw x ch.
// With a = w / h in extended precision: a landscape picture takes the full
// width and height cw / a (truncated), unless that is too high, in which case
// it takes the full height and width ch * a; a portrait one the other way round.
[[nodiscard]] size drawn_size(size picture, size client);

// A pointer position along one axis of the view, in pixels of the picture
// drawn there `drawn_size` wide out of `picture_size`: the picture pixel under
// it (positions left of or beyond the drawing map beyond the picture's edges
// too). At natural size, or with nothing drawn, the position itself.
[[nodiscard]] int picture_position(int position, int picture_size, int drawn_size);

// Where picture position `position` is drawn along one axis: ⌊position·d/s⌋
// for a picture `picture_size` long drawn `drawn_size` long. At natural size,
// or with nothing drawn, the position itself.
[[nodiscard]] int drawn_position(int position, int picture_size, int drawn_size);

// Whether the picture position under the pointer lies within `tolerance`
// pixels of an edge, counted on the screen: on a picture drawn reduced that
// many picture pixels and as many more as the reduction, |position − edge|·d <
// tolerance·s; at natural size, or with nothing drawn, |position − edge| <
// tolerance.
[[nodiscard]] bool within_screen_reach(std::int64_t position, std::int64_t edge, int tolerance, int picture_size,
                                       int drawn_size);

}  // namespace zorv
