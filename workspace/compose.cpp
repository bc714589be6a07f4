#include "workspace/compose.h"

#include <algorithm>

#include "platform/checked.h"
#include "workspace/compose_row.h"

namespace zorv {
namespace {

struct layout {
    offset_span x, y;
    std::int32_t width = 0, height = 0;
};

layout size_output(const picture& source, channel_offsets& o, picture& output)
{
    layout l;
    l.x = normalise_axis(o[red_x], o[green_x], o[blue_x]);
    l.width = composed_extent(source.width(), l.x);
    l.y = normalise_axis(o[red_y], o[green_y], o[blue_y]);
    l.height = composed_extent(source.height(), l.y);
    output.set_size(l.width, l.height);
    if (l.width > 0 && l.height > 0) check_pixel_range(0, std::int64_t{l.width} - 1 + l.x.max);
    return l;
}

// The source pixel that channel c brings to output pixel (0, y): row
// y + max_y - yc, column max_x - xc.
const std::uint8_t* channel_start(const picture& source, const layout& l, const channel_offsets& o, int channel, int y)
{
    static constexpr offset_slot slot_x[3] = {blue_x, green_x, red_x};
    static constexpr offset_slot slot_y[3] = {blue_y, green_y, red_y};
    const int row = y + l.y.max - o[slot_y[channel]];
    const int column = l.x.max - o[slot_x[channel]];
    return source.row(row) + static_cast<std::size_t>(column) * bytes_per_pixel;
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

void compose(const picture& source, channel_offsets& offsets, picture& output)
{
    const layout l = size_output(source, offsets, output);
    if (l.width == 0) return;
    const std::size_t n_bytes = output.row_bytes();
    for (int y = 0; y < l.height; ++y) {
        const std::uint8_t* from[3];
        for (int c = 0; c < 3; ++c) from[c] = channel_start(source, l, offsets, c, y);
        compose_row(output.row(y), from, n_bytes);
    }
}

void compose_reference(const picture& source, channel_offsets& offsets, picture& output)
{
    const layout l = size_output(source, offsets, output);
    const std::int32_t xc[3] = {offsets[blue_x], offsets[green_x], offsets[red_x]};
    const std::int32_t yc[3] = {offsets[blue_y], offsets[green_y], offsets[red_y]};
    for (int y = 0; y < l.height; ++y)
        for (int x = 0; x < l.width; ++x)
            for (int c = 0; c < 3; ++c) {
                const int sx = x + l.x.max - xc[c];
                const int sy = y + l.y.max - yc[c];
                output.row(y)[x * bytes_per_pixel + c] = source.row(sy)[sx * bytes_per_pixel + c];
            }
}

}  // namespace zorv
