/*
 * Builds a frame's levels, each halved from the one before; level 0 only points at the caller's
 * frame, which must outlive the pyramid.
 */
#include "register/pyramid.h"

#include <algorithm>
#include <cmath>

namespace zorv::reg {
namespace {

template <class T>
pyramid levels_of(const plane<T>& frame)
{
    pyramid p;
    p.frame = normalised_view(frame);
    auto last = [&] { return p.view(p.levels() - 1).dims(); };
    // A 4000 x 3000 frame halves five times, to 125 x 93; a narrow one stops once its shorter side
    // is under 32.
    while (std::max(last().width, last().height) > coarse_side && std::min(last().width, last().height) >= 32)
        p.coarser.push_back(halved(p.view(p.levels() - 1)));
    return p;
}

}  // namespace

pyramid pyramid_of(const image& frame) { return levels_of(frame); }
pyramid pyramid_of(const plane<std::uint16_t>& frame) { return levels_of(frame); }

int level_at_most(const pyramid& p, int side)
{
    for (int k = 0; k < p.levels(); ++k)
        if (std::max(p.view(k).dims().width, p.view(k).dims().height) <= side) return k;
    return p.levels() - 1;
}

int coarse_reach(double max_shift, size coarse)
{
    // Rounded up so the whole shift is covered: 0.15 of 125 pixels, 18.75, gives 19.
    return std::max(2, int(std::ceil(max_shift * std::max(coarse.width, coarse.height))));
}

}  // namespace zorv::reg
