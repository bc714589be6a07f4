/*
 * Builds one cropped picture from three shifted channels. Both composers first lay out, which
 * normalises the caller's offsets in place, then size and check the output, and only then touch
 * pixels. One hands whole rows to compose_row, the other goes byte by byte.
 */
#include "workspace/compose.h"

#include <algorithm>

#include "core/checked.h"
#include "workspace/compose_row.h"

namespace zorv {
namespace {

void size_output(const composition_layout& l, picture& output)
{
    output.set_size(l.output.width, l.output.height);
    // With x.max at 8, a width of 2040 ends at 2039 + 8 = 2047 and passes, while 2041 fails.
    if (l.output.width > 0 && l.output.height > 0) check_pixel_range(0, std::int64_t{l.output.width} - 1 + l.x.max);
}

}  // namespace

composition_layout layout_composition(size source, channel_offsets& offsets)
{
    // Works on a copy, so a layout that fails on overflow leaves the caller's offsets unchanged.
    channel_shifts shifts = shifts_of(offsets);
    const composition_layout l = layout_composition(source, shifts);
    offsets = offsets_of(shifts);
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
            const point origin = l.origin[c];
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
                // Uses the offsets as normalised above: with x.max 2, a channel at offset 0 reads
                // column x + 2.
                const int sx = x + l.x.max - xc[c];
                const int sy = y + l.y.max - yc[c];
                output.row(y)[x * bytes_per_pixel + c] = source.row(sy)[sx * bytes_per_pixel + c];
            }
}

}  // namespace zorv
