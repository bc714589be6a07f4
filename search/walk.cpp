#include "search/walk.h"

#include <algorithm>
#include <array>

namespace zorv {

namespace {

// Along one axis, the places where a window's near edge may lie: from `first`
// up to but not including `end`. The one definition of a usable window; the
// judgement and the run walker both derive from it.
struct usable_places {
    std::int64_t first, end;
    [[nodiscard]] bool holds(std::int64_t place) const { return first <= place && place < end; }
};

usable_places usable_across(const search_geometry& g)
{
    return {0, std::int64_t{g.picture.width} - g.pattern.width - 1};
}
usable_places usable_down(const search_geometry& g)
{
    return {0, std::int64_t{g.picture.height} - g.pattern.height - 1};
}

}  // namespace

judgement judge(const search_geometry& g, std::int64_t dx, std::int64_t dy)
{
    const std::int64_t r = g.radius;
    const bool out_h = !usable_across(g).holds(g.start.x + dx);
    const bool out_v = !usable_down(g).holds(g.start.y + dy);
    if (dx != r && dy != r && !out_h && !out_v) return judgement::scored;
    if ((out_h && out_v) || (dx >= r && dy >= r) || (out_v && dx >= r)) return judgement::end_of_walk;
    return judgement::skipped;
}

namespace {

// Along one axis the judgement can change only where an offset crosses one of
// these values: where the window's usable places begin and end, and +radius.
std::array<std::int64_t, 4> thresholds(std::int64_t start, usable_places usable, int radius)
{
    return {usable.first - start, usable.end - start, std::int64_t{radius}, std::int64_t{radius} + 1};
}

// How many offsets from v on, stepping by `step` (+1 or -1), keep v's judgement.
std::int64_t same_class_length(std::int64_t v, int step, const std::array<std::int64_t, 4>& ts, std::int64_t remaining)
{
    std::int64_t length = remaining;
    for (const std::int64_t t : ts) {
        if (step > 0 && t > v) length = std::min(length, t - v);
        if (step < 0 && t <= v) length = std::min(length, v - t + 1);
    }
    return length;
}

struct run_walker {
    const search_geometry& g;
    const std::function<void(const offset_run&)>& on_run;
    std::array<std::int64_t, 4> x_thresholds = thresholds(g.start.x, usable_across(g), g.radius);
    std::array<std::int64_t, 4> y_thresholds = thresholds(g.start.y, usable_down(g), g.radius);

    // One side of a ring: `count` offsets from (dx, dy) in steps of (step_x,
    // step_y). False once the walk has ended.
    bool side(std::int64_t dx, std::int64_t dy, int step_x, int step_y, std::int64_t count)
    {
        for (std::int64_t k = 0; k < count;) {
            const std::int64_t x = dx + step_x * k, y = dy + step_y * k;
            const std::int64_t length = step_x != 0 ? same_class_length(x, step_x, x_thresholds, count - k)
                                                    : same_class_length(y, step_y, y_thresholds, count - k);
            switch (judge(g, x, y)) {
            case judgement::end_of_walk: return false;
            case judgement::scored: on_run({x, y, step_x, step_y, length}); break;
            case judgement::skipped: break;
            }
            k += length;
        }
        return true;
    }

    void walk()
    {
        if (judge(g, 0, 0) == judgement::scored) on_run({0, 0, 0, 0, 1});
        for (std::int64_t r = 1;; ++r) {
            if (!side(-r, 0, 0, -1, r + 1)) return;
            if (!side(-r + 1, -r, 1, 0, 2 * r)) return;
            if (!side(r, -r + 1, 0, 1, 2 * r)) return;
            if (!side(r - 1, r, -1, 0, 2 * r)) return;
            if (!side(-r, r - 1, 0, -1, r - 1)) return;
        }
    }
};

}  // namespace

void walk_scored_runs(const search_geometry& g, const std::function<void(const offset_run&)>& on_run)
{
    run_walker{g, on_run}.walk();
}

}  // namespace zorv
