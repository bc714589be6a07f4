/*
 * Cuts a mapped frame down to a pattern that can be searched for without leaving the picture, and
 * afterwards turns the place found into a channel's shift.
 */
#include "search/pattern_area.h"

#include <algorithm>
#include <cstdint>

#include "core/checked.h"
#include "core/errors.h"

namespace zorv {

rect searchable_part(const rect& area, size picture, int radius)
{
    // Held in 64 bits so that a huge radius cannot overflow the subtractions below.
    const std::int64_t r = std::max(radius, 0);
    const auto left = std::max<std::int64_t>(area.left, r), top = std::max<std::int64_t>(area.top, r);
    // With width 100 and radius 8, right is at most 91; shifted by 7 it ends at 98, clear of
    // columns 98 and 99.
    const auto right = std::min<std::int64_t>(area.right, picture.width - r - 1);
    const auto bottom = std::min<std::int64_t>(area.bottom, picture.height - r - 1);
    if (right <= left || bottom <= top) return {};
    return {static_cast<int>(left), static_cast<int>(top), static_cast<int>(right), static_cast<int>(bottom)};
}

rect pattern_area(const rect& mapped_frame, size picture, int radius)
{
    const int left = std::clamp(mapped_frame.left, 0, picture.width);
    const int top = std::clamp(mapped_frame.top, 0, picture.height);
    // Clamping from left and top up keeps a frame wholly outside from inverting: -50 to -10
    // becomes 0 to 0.
    const rect on_picture{left, top, std::clamp(mapped_frame.right, left, picture.width),
                          std::clamp(mapped_frame.bottom, top, picture.height)};
    const rect part = searchable_part(on_picture, picture, radius);
    if (part.width() < min_pattern_size || part.height() < min_pattern_size) fail(frame_too_close_text(radius));
    return part;
}

point channel_offset_of(point start, const search_result& found)
{
    if (!found.found) return {};
    // Start 40 and best 37 give 3.
    return {checked_sub(start.x, found.x), checked_sub(start.y, found.y)};
}

}  // namespace zorv
