#pragma once
// The part of the reference's frame that every channel shows: the output's
// area before it is cropped to it.

#include "core/channel.h"
#include "core/geometry.h"
#include "register/models.h"

namespace zorv::reg {

// The largest rectangle of the reference's frame pixels (pixel centres; the
// rect's right and bottom exclusive) that every map, reference frame pixels ->
// its channel's frame pixels, takes into its channel's frame (pixel centres
// 0 .. size - 1): each side moved in from the frame's edge just as far as the
// points along it need. Empty where the maps have no area in common.
[[nodiscard]] rect common_area(const per_channel<fitted_map>& maps, size frame);

}  // namespace zorv::reg
