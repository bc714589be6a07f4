/*
 * Cuts, stretches and combines planes of 16-bit samples. A plate is cut into three channel planes,
 * which search_levels reduces to 8-bit levels for the search and compose_view lines up by their
 * offsets. Samples are copied out through crop, which holds the bounds check its callers rely on.
 * A search_levels object and the view from compose_view point at the planes they were given, so
 * those must outlive them, while compose_planes returns a copy that stands alone.
 */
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
    sample_plane out{{area.width(), area.height()}, sample_vector(std::size_t(area.width()) * area.height())};
    for (int y = 0; y < area.height(); ++y)
        std::copy_n(plane.row(area.top + y) + area.left, area.width(),
                    out.samples.begin() + std::ptrdiff_t(y) * area.width());
    return out;
}

rect plate_frame(const sample_plane& plate, int k)
{
    const int frame_height = plate.dims.height / 3;
    if (frame_height < 1 || plate.dims.width < 1)
        fail("a plate of " + std::to_string(plate.dims.width) + "x" + std::to_string(plate.dims.height) +
             " pixels is too small to cut into three frames");
    // A plate 3001 rows high gives rows 0 to 1000, 1000 to 2000 and 2000 to 3000, each end
    // excluded; row 3000 belongs to no frame.
    return {0, k * frame_height, plate.dims.width, (k + 1) * frame_height};
}

channel_planes cut_plate(const sample_plane& plate, const std::array<channel, 3>& order, int bits)
{
    channel_planes out;
    out.bits = bits;
    // Planes are stored by channel, not by place on the plate, so `order` must name each channel
    // once: a repeat would overwrite one plane and leave another empty.
    for (int k = 0; k < 3; ++k) out.planes[index_of(order[k])] = crop(plate, plate_frame(plate, k));
    return out;
}

search_levels::search_levels(const sample_plane& plane, int bits) : plane_(&plane)
{
    if (bits <= 8) {
        level_.resize(256);
        for (int v = 0; v < 256; ++v) level_[v] = static_cast<std::uint8_t>(v);
        return;
    }
    std::uint16_t least = 65535, greatest = 0;
    for (const std::uint16_t v : plane.samples) least = std::min(least, v), greatest = std::max(greatest, v);
    // With no samples, least stays 65535 and greatest 0; the smaller is taken, and the range below
    // becomes 0 instead of wrapping round.
    low_ = std::min(least, greatest);
    const std::uint32_t range = greatest > least ? greatest - least : 0;
    // One division per level, not per sample.
    level_.assign(range + 1, 0);
    // Adding `range` before dividing by twice it rounds v * 255 / range to nearest. With samples
    // from 100 to 4195 the range is 4095, and sample 2148 (v = 2048) becomes 1048575 / 8190, so
    // 128. The largest product, 65535 * 510, fits in 32 bits. A range of 0 skips the loop and its
    // division.
    for (std::uint32_t v = 0; range > 0 && v <= range; ++v)
        level_[v] = static_cast<std::uint8_t>((v * 510u + range) / (2 * range));
}

value_plane search_levels::values_in(const rect& area) const
{
    const sample_plane part = crop(*plane_, area);
    value_plane out{part.dims.width, part.dims.height, std::vector<std::int16_t>(part.samples.size()), 255};
    std::transform(part.samples.begin(), part.samples.end(), out.values.begin(),
                   [&](std::uint16_t v) { return level_[v - low_]; });
    return out;
}

byte_plane search_plane(const sample_plane& plane, int bits)
{
    const value_plane v = search_levels(plane, bits).values_in({0, 0, plane.dims.width, plane.dims.height});
    return {plane.dims, std::vector<std::uint8_t>(v.values.begin(), v.values.end())};
}

composed_planes compose_view(const channel_planes& source, channel_offsets offsets)
{
    const composition_layout layout = layout_composition(source.dims(), offsets);
    if (layout.output.width == 0 || layout.output.height == 0)
        fail("the offsets leave no part of the picture common to all three channels");
    return {&source, layout};
}

channel_planes compose_planes(const channel_planes& source, channel_offsets offsets)
{
    const composed_planes view = compose_view(source, offsets);
    channel_planes out;
    out.bits = source.bits;
    for (const channel c : all_channels) {
        const point origin = view.layout.origin[index_of(c)];
        out.planes[index_of(c)] =
            crop(source.of(c), {origin.x, origin.y, origin.x + view.dims().width, origin.y + view.dims().height});
    }
    return out;
}

}  // namespace zorv::cli
