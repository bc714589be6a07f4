#pragma once
// A picture's three channels as the command line holds them: planes of 8 or
// 16 significant bits, any size; plates cut into their three frames; the 8-bit
// planes the search reads; the composition of shifted channels.

#include <array>
#include <cstdint>
#include <vector>

#include "align/plane_search.h"
#include "platform/channel.h"
#include "platform/geometry.h"
#include "platform/large_memory.h"
#include "workspace/compose.h"

namespace zorv::cli {

using sample_vector = std::vector<std::uint16_t, large_allocator<std::uint16_t>>;

struct sample_plane {
    size dims;
    sample_vector samples;  // row by row
    [[nodiscard]] const std::uint16_t* row(int y) const { return samples.data() + std::size_t(y) * dims.width; }
};

struct channel_planes {
    std::array<sample_plane, 3> planes;  // by index_of(channel)
    int bits = 8;                        // 8 or 16
    [[nodiscard]] const sample_plane& of(channel c) const { return planes[index_of(c)]; }
    [[nodiscard]] size dims() const { return planes[0].dims; }
};

// The samples of `area`, which must lie on the plane.
[[nodiscard]] sample_plane crop(const sample_plane& plane, const rect& area);

// Where frame k (0 at the top) of a plate lies: height / 3 rows each. Fails
// naming the plate's size when a frame would be less than one row.
[[nodiscard]] rect plate_frame(const sample_plane& plate, int k);

// A plate's three frames, stacked top to bottom in `order`: height / 3 rows
// each, the remainder rows at the bottom dropped.
[[nodiscard]] channel_planes cut_plate(const sample_plane& plate, const std::array<channel, 3>& order, int bits);

// The 8-bit levels the search reads. 8-bit samples are taken as they are.
// 16-bit samples are stretched over their own range: the least becomes 0, the
// greatest 255, the rest rounded to nearest. The score compares shapes, not
// levels (a gain or an offset changes little), so the stretch loses nothing
// it needs, and 12-bit or dim scans keep all 256 levels instead of the few a
// plain division by 257 would leave them. A flat plane becomes all 0. The
// range is the whole plane's; the levels are made only for the parts asked.
class search_levels {
public:
    search_levels(const sample_plane& plane, int bits);
    // The levels of `area`, which must lie on the plane.
    [[nodiscard]] value_plane values_in(const rect& area) const;

private:
    const sample_plane* plane_;
    std::uint16_t low_ = 0;
    std::vector<std::uint8_t> level_;  // by sample - low_
};

// The levels of the whole plane.
[[nodiscard]] byte_plane search_plane(const sample_plane& plane, int bits);

// The window's composition (workspace/compose.h) of planes of any size and
// depth: the same normalised offsets, output size and source pixels, read in
// place. Output pixel (x, y) of channel c is source pixel origin[c] + (x, y).
struct composed_planes {
    const channel_planes* source;
    composition_layout layout;
    [[nodiscard]] size dims() const { return layout.output; }
    [[nodiscard]] int bits() const { return source->bits; }
    [[nodiscard]] const std::uint16_t* row(channel c, int y) const
    {
        const point origin = layout.origin[index_of(c)];
        return source->of(c).row(origin.y + y) + origin.x;
    }
};

// Fails when the offsets leave no part common to all three channels.
[[nodiscard]] composed_planes compose_view(const channel_planes& source, channel_offsets offsets);

// The composition copied out of the source.
[[nodiscard]] channel_planes compose_planes(const channel_planes& source, channel_offsets offsets);

}  // namespace zorv::cli
