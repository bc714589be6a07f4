/*
 * Builds views that pair a pointer to the caller's planes with an output size and one origin per
 * channel. No samples are copied, so the planes must outlive the views made from them.
 */
#include "planes/channel_planes.h"

#include <algorithm>

#include "core/errors.h"

namespace zorv {

composed_planes compose_view(const channel_planes& source, channel_shifts offsets)
{
    const composition_layout layout = layout_composition(source.dims(), offsets);
    if (layout.output.width == 0 || layout.output.height == 0)
        fail("the offsets leave no part of the picture common to all three channels");
    return {&source, layout};
}

composed_planes whole_view(const channel_planes& source)
{
    composition_layout layout;
    layout.output = source.dims();
    return {&source, layout};
}

composed_planes crop_view(const composed_planes& picture, rect area)
{
    const size whole = picture.dims();
    // Columns -5 to 10 are cut to 0 to 10. An inverted area gives a negative extent, which the max
    // below turns into 0.
    const rect cut{std::clamp(area.left, 0, whole.width), std::clamp(area.top, 0, whole.height),
                   std::clamp(area.right, 0, whole.width), std::clamp(area.bottom, 0, whole.height)};
    composed_planes part = picture;
    part.layout.output = {std::max(0, cut.width()), std::max(0, cut.height())};
    for (const channel c : all_channels)
        part.layout.origin[c] = {cut.left + picture.layout.origin[c].x, cut.top + picture.layout.origin[c].y};
    return part;
}

}  // namespace zorv
