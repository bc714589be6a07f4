#pragma once
// The coarse search: the translation that best matches a channel's gradient
// to the reference's over their usable areas, at every whole shift within
// reach, on a small level of the pyramid.

#include <vector>

#include "register/prepare.h"

namespace zorv::reg {

struct coarse_shift {
    point shift;             // level pixels: the reference's content at p lies in the channel at p + shift
    double correlation = 0;  // at the best shift
    double rival = -1;       // the highest other peak, at least 3 level pixels from it
    bool found = false;
    // The best shift and the other peaks (shifts no neighbour of the eight
    // around outscores, each at least 3 level pixels from every one listed
    // before it), best first, at most 6.
    struct peak {
        point shift;
        double correlation = 0;
    };
    std::vector<peak> peaks;
};

// `reach`: the largest shift tried each way, level pixels.
[[nodiscard]] coarse_shift search_coarse(const image& reference_gradient, const mask& reference_usable,
                                         const image& channel_gradient, const mask& channel_usable, int reach);

}  // namespace zorv::reg
