#pragma once
// The coarse search: the translation that best matches a channel's gradient
// to the reference's over their usable areas, at every whole shift within
// reach, on a small level of the pyramid.

#include "register/prepare.h"

namespace zorv::reg {

struct coarse_shift {
    point shift;             // level pixels: the reference's content at p lies in the channel at p + shift
    double correlation = 0;  // at the best shift
    double rival = -1;       // the highest other peak, at least 3 level pixels from it
    bool found = false;
};

// `reach`: the largest shift tried each way, level pixels.
[[nodiscard]] coarse_shift search_coarse(const image& reference_gradient, const mask& reference_usable,
                                         const image& channel_gradient, const mask& channel_usable, int reach);

}  // namespace zorv::reg
