#pragma once
// The search walk: trial offsets around a start position, visited in square
// rings of growing size, and the judgement of each one.
//
// Ring r holds the 8r offsets whose larger coordinate magnitude is r, visited
// from (-r, 0) up the left side to (-r, -r), along the top to (r, -r), down the
// right side to (r, r), along the bottom to (-r, r) and up the left side to
// (-r, 1). The start (0, 0) comes first and never ends the walk.

#include <cstdint>
#include <functional>

#include "core/geometry.h"

namespace zorv {

struct search_geometry {
    size picture;  // the searched picture
    size pattern;
    int radius = 8;
    point start;  // where offset (0, 0) puts the window's top-left corner
};

enum class judgement { scored, skipped, end_of_walk };

// A trial window at (start + offset) is usable while it keeps clear of the
// picture's last three rows and columns; offsets of +radius are never scored.
// A skipped offset ends the walk once nothing further along can be usable.
[[nodiscard]] judgement judge(const search_geometry& g, std::int64_t dx, std::int64_t dy);

// The walk as written: every offset in order, judged one by one. `visit(dx, dy,
// judgement)` sees each offset up to and including the one that ends the walk.
template <class Visit>
void walk_every_offset(const search_geometry& g, Visit visit)
{
    visit(std::int64_t{0}, std::int64_t{0}, judge(g, 0, 0));
    auto go = [&](std::int64_t dx, std::int64_t dy) {
        const judgement j = judge(g, dx, dy);
        visit(dx, dy, j);
        return j != judgement::end_of_walk;
    };
    for (std::int64_t r = 1;; ++r) {
        for (std::int64_t dy = 0; dy >= -r; --dy)
            if (!go(-r, dy)) return;
        for (std::int64_t dx = -r + 1; dx <= r; ++dx)
            if (!go(dx, -r)) return;
        for (std::int64_t dy = -r + 1; dy <= r; ++dy)
            if (!go(r, dy)) return;
        for (std::int64_t dx = r - 1; dx >= -r; --dx)
            if (!go(dx, r)) return;
        for (std::int64_t dy = r - 1; dy >= 1; --dy)
            if (!go(-r, dy)) return;
    }
}

// A straight run of scored offsets: (dx, dy), then `count` - 1 further steps of (step_x, step_y).
struct offset_run {
    std::int64_t dx, dy;
    int step_x, step_y;
    std::int64_t count;
};

// The scored offsets in walk order, as runs. Stretches of skipped offsets are
// passed over in one step each, so the cost follows the number of scored
// offsets, not the radius: a walk over a huge radius ends near the picture's
// edges. `on_run` is called for each run: a few per ring side, so the call
// costs nothing beside the sums of the offsets it stands for.
void walk_scored_runs(const search_geometry& g, const std::function<void(const offset_run&)>& on_run);

}  // namespace zorv
