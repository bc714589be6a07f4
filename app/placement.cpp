/*
 * Works out window positions in plain integer arithmetic, one axis at a time. One function picks a
 * monitor and a default place, another pulls a place inside a monitor's bounds, and the last goes
 * the other way, from a window's place to a monitor's index. The axis helpers treat each side as a
 * span whose far edge is excluded, so spans that only touch have neither a gap nor an overlap.
 */
#include "app/placement.h"

#include <algorithm>

namespace zorv {
namespace {

// Edges are summed in 64 bits: a stored place far off the desktop must not overflow.
using wide = std::int64_t;

// Negative when the window is the larger: an area of 800 and a window of 1001 give -100, while
// 1920 and 800 give 560.
std::int32_t half_rest(std::int32_t area, std::int32_t window)
{
    return static_cast<std::int32_t>((wide{area} - window) / 2);
}

// Moves the span [start, start + length) inside [low, low + room).
std::int32_t onto_span(std::int32_t start, std::int32_t length, std::int32_t low, std::int32_t room)
{
    wide result = start;
    if (wide{low} + room < wide{start} + length) result = wide{low} + room - length;
    // Compares `start`, not `result`. With length 100 in a room of 80 from 0, a start of 10 gives
    // -20 and keeps it, while a start of -5 also gives -20 but ends at 0.
    if (low > start) result = low;
    return static_cast<std::int32_t>(result);
}

// How far apart two spans are along one axis; 0 when they meet or overlap.
wide gap(wide start, wide length, wide other_start, wide other_length)
{
    // For spans of positive length at most one difference is positive: 0 to 100 against 150 to 250
    // gives 50.
    return std::max({other_start - (start + length), start - (other_start + other_length), wide{0}});
}

// The floor of 0 matters to the caller, which multiplies two overlaps: for a window diagonally off
// a monitor, two negative values would make a positive area.
wide overlap(wide start, wide length, wide other_start, wide other_length)
{
    return std::max(std::min(start + length, other_start + other_length) - std::max(start, other_start), wide{0});
}

}  // namespace

placement choose_placement(const std::vector<monitor>& monitors, std::int32_t stored_index, std::int32_t screen_width,
                           std::int32_t screen_height, std::int32_t window_width, std::int32_t window_height)
{
    placement result;
    // A stored index may name a monitor that is no longer there; that, like -1, falls through to
    // the primary one.
    if (stored_index >= 0 && static_cast<std::size_t>(stored_index) < monitors.size()) {
        result.monitor = static_cast<std::size_t>(stored_index);
    } else {
        const auto primary = std::find_if(monitors.begin(), monitors.end(), [](const monitor& m) { return m.primary; });
        if (primary != monitors.end()) result.monitor = static_cast<std::size_t>(primary - monitors.begin());
    }
    const std::int32_t area_width = result.monitor ? monitors[*result.monitor].bounds.width() : screen_width;
    const std::int32_t area_height = result.monitor ? monitors[*result.monitor].bounds.height() : screen_height;
    result.default_place = {half_rest(area_width, window_width), half_rest(area_height, window_height)};
    return result;
}

point move_onto_monitor(point place, size window, const rect& monitor_bounds)
{
    return {onto_span(place.x, window.width, monitor_bounds.left, monitor_bounds.width()),
            onto_span(place.y, window.height, monitor_bounds.top, monitor_bounds.height())};
}

std::optional<std::size_t> monitor_holding(point place, size window, const std::vector<monitor>& monitors)
{
    std::optional<std::size_t> best;
    wide best_area = 0;
    double best_distance = 0;  // squared; gaps up to 2^33 would overflow a square in 64 bits
    for (std::size_t i = 0; i < monitors.size(); ++i) {
        const rect& m = monitors[i].bounds;
        const wide area =
            overlap(place.x, window.width, m.left, m.width()) * overlap(place.y, window.height, m.top, m.height());
        const auto dx = static_cast<double>(gap(place.x, window.width, m.left, m.width()));
        const auto dy = static_cast<double>(gap(place.y, window.height, m.top, m.height()));
        const double distance = dx * dx + dy * dy;
        // The first monitor is taken unconditionally. The strict comparisons keep the earlier of
        // equals, and distance counts only while no monitor has shared any area.
        const bool better = !best || area > best_area || (best_area == 0 && area == 0 && distance < best_distance);
        if (better) {
            best = i;
            best_area = area;
            best_distance = distance;
        }
    }
    return best;
}

}  // namespace zorv
