#include "workspace/compose.h"

#include <algorithm>

#include "platform/checked.h"
#include "workspace/compose_row.h"

namespace zorv {
namespace {

void size_output(const composition_layout& l, picture& output)
{
    output.set_size(l.output.width, l.output.height);
    if (l.output.width > 0 && l.output.height > 0) check_pixel_range(0, std::int64_t{l.output.width} - 1 + l.x.max);
}

}  // namespace

offset_span normalise_axis(std::int32_t& red, std::int32_t& green, std::int32_t& blue)
{
    offset_span s{std::min({red, green, blue}), std::max({red, green, blue})};
    if (s.max < 0) {
        const std::int32_t shift = checked_sub<std::int32_t>(0, s.max);
        red = checked_add(red, shift);
        green = checked_add(green, shift);
        blue = checked_add(blue, shift);
        s.min = checked_add(s.min, shift);
        s.max = 0;
    } else if (s.min > 0) {
        red = checked_sub(red, s.min);
        green = checked_sub(green, s.min);
        blue = checked_sub(blue, s.min);
        s.max = checked_sub(s.max, s.min);
        s.min = 0;
    }
    return s;
}

std::int32_t composed_extent(std::int32_t source_extent, offset_span span)
{
    const std::int32_t spread = checked_sub(span.max, span.min);
    const std::int32_t extent = checked_sub(checked_sub(source_extent, spread), 1);
    return std::max(extent, 0);
}

composition_layout layout_composition(size source, channel_offsets& offsets)
{
    composition_layout l;
    l.x = normalise_axis(offsets[red_x], offsets[green_x], offsets[blue_x]);
    l.output.width = composed_extent(source.width, l.x);
    l.y = normalise_axis(offsets[red_y], offsets[green_y], offsets[blue_y]);
    l.output.height = composed_extent(source.height, l.y);
    for (const channel c : all_channels)
        l.origin[index_of(c)] = {checked_sub(l.x.max, offsets[x_slot(c)]), checked_sub(l.y.max, offsets[y_slot(c)])};
    return l;
}

void compose(const picture& source, channel_offsets& offsets, picture& output)
{
    const composition_layout l = layout_composition(source.dimensions(), offsets);
    size_output(l, output);
    if (l.output.width == 0) return;
    const std::size_t n_bytes = output.row_bytes();
    for (int y = 0; y < l.output.height; ++y) {
        const std::uint8_t* from[3];
        for (const channel c : all_channels) {
            const point origin = l.origin[index_of(c)];
            from[index_of(c)] = source.row(origin.y + y) + std::size_t(origin.x) * bytes_per_pixel;
        }
        compose_row(output.row(y), from, n_bytes);
    }
}

void compose_reference(const picture& source, channel_offsets& offsets, picture& output)
{
    const composition_layout l = layout_composition(source.dimensions(), offsets);
    size_output(l, output);
    const std::int32_t xc[3] = {offsets[blue_x], offsets[green_x], offsets[red_x]};
    const std::int32_t yc[3] = {offsets[blue_y], offsets[green_y], offsets[red_y]};
    for (int y = 0; y < l.output.height; ++y)
        for (int x = 0; x < l.output.width; ++x)
            for (int c = 0; c < 3; ++c) {
                const int sx = x + l.x.max - xc[c];
                const int sy = y + l.y.max - yc[c];
                output.row(y)[x * bytes_per_pixel + c] = source.row(sy)[sx * bytes_per_pixel + c];
            }
}

}  // namespace zorv
