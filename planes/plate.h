#pragma once
// A plate: three frames of one glass plate scanned as one picture, stacked
// top to bottom.

#include <array>

#include "core/channel.h"
#include "core/geometry.h"

namespace zorv {

// Where each channel's frame lies on a plate of `plate` pixels (in the
// plate's pixels), the frames being stacked top to bottom in `order`:
// height / 3 rows each, the remainder rows at the bottom dropped. Fails
// naming the plate's size when a frame would be less than one row.
[[nodiscard]] per_channel<rect> plate_frames(size plate, const std::array<channel, 3>& order);

}  // namespace zorv
