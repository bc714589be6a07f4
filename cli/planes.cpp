#include "cli/planes.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "platform/errors.h"

namespace zorv::cli {

sample_plane crop(const sample_plane& plane, const rect& area)
{
    if (area.left < 0 || area.top < 0 || area.right > plane.dims.width || area.bottom > plane.dims.height ||
        area.width() < 0 || area.height() < 0)
        throw std::out_of_range("crop: the area leaves the plane");
    sample_plane out{{area.width(), area.height()},
                     std::vector<std::uint16_t>(std::size_t(area.width()) * area.height())};
    for (int y = 0; y < area.height(); ++y)
        std::copy_n(plane.row(area.top + y) + area.left, area.width(),
                    out.samples.begin() + std::ptrdiff_t(y) * area.width());
    return out;
}

channel_planes cut_plate(const sample_plane& plate, const std::array<channel, 3>& order, int bits)
{
    const int frame_height = plate.dims.height / 3;
    if (frame_height < 1 || plate.dims.width < 1)
        fail("a plate of " + std::to_string(plate.dims.width) + "x" + std::to_string(plate.dims.height) +
             " pixels is too small to cut into three frames");
    channel_planes out;
    out.bits = bits;
    for (int k = 0; k < 3; ++k)
        out.planes[index_of(order[k])] = crop(plate, {0, k * frame_height, plate.dims.width, (k + 1) * frame_height});
    return out;
}

byte_plane search_plane(const sample_plane& plane, int bits)
{
    byte_plane out{plane.dims, std::vector<std::uint8_t>(plane.samples.size())};
    if (bits <= 8) {
        std::copy(plane.samples.begin(), plane.samples.end(), out.samples.begin());
        return out;
    }
    const auto [least, greatest] = std::minmax_element(plane.samples.begin(), plane.samples.end());
    if (least == plane.samples.end() || *least == *greatest) return out;
    const std::uint32_t low = *least, range = *greatest - low;
    std::transform(plane.samples.begin(), plane.samples.end(), out.samples.begin(), [&](std::uint16_t v) {
        return static_cast<std::uint8_t>(((v - low) * 510u + range) / (2 * range));
    });
    return out;
}

channel_planes compose_planes(const channel_planes& source, channel_offsets offsets)
{
    const composition_layout layout = layout_composition(source.dims(), offsets);
    if (layout.output.width == 0 || layout.output.height == 0)
        fail("the offsets leave no part of the picture common to all three channels");
    channel_planes out;
    out.bits = source.bits;
    for (const channel c : all_channels) {
        const point origin = layout.origin[index_of(c)];
        out.planes[index_of(c)] =
            crop(source.of(c), {origin.x, origin.y, origin.x + layout.output.width, origin.y + layout.output.height});
    }
    return out;
}

}  // namespace zorv::cli
