#include "planes/channel_planes.h"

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

}  // namespace zorv
