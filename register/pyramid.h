#pragma once
// The levels the registration works down: a frame read in place, then
// halved levels down to the size of the coarse search's level.
//
// Coordinates: as in prepare.h (a level's pixels; 2^k frame pixels a side on level k).

#include <cstdint>
#include <vector>

#include "register/prepare.h"

namespace zorv::reg {

// The coarse search runs on the level whose longer side is at most this.
inline constexpr int coarse_side = 128;

// A frame's levels: the frame itself, read in place, then halved levels
// down to the coarse search's.
struct pyramid {
    level_view frame;
    std::vector<image> coarser;  // coarser[k - 1]: level k, 2^k frame pixels per level pixel

    [[nodiscard]] int levels() const { return int(coarser.size()) + 1; }
    [[nodiscard]] level_view view(int k) const { return k == 0 ? frame : view_of(coarser[std::size_t(k - 1)], 1 << k); }
    // A level as values of its own (the frame's only when it is that small).
    [[nodiscard]] image level(int k) const { return k == 0 ? materialised(frame) : coarser[std::size_t(k - 1)]; }
};

[[nodiscard]] pyramid pyramid_of(const image& frame);
[[nodiscard]] pyramid pyramid_of(const plane<std::uint16_t>& frame);

// The finest level whose longer side is at most `side` (the coarsest where none is).
[[nodiscard]] int level_at_most(const pyramid& p, int side);

// The coarse search's reach each way, in pixels of the coarsest level (`coarse`
// its size): the largest shift --max-shift allows, and at least 2.
[[nodiscard]] int coarse_reach(double max_shift, size coarse);

}  // namespace zorv::reg
