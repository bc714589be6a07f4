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
#include "workspace/compose.h"

namespace zorv::cli {

struct sample_plane {
    size dims;
    std::vector<std::uint16_t> samples;  // row by row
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

// A plate's three frames, stacked top to bottom in `order`: height / 3 rows
// each, the remainder rows at the bottom dropped. Fails naming the plate's
// size when a frame would be less than one row.
[[nodiscard]] channel_planes cut_plate(const sample_plane& plate, const std::array<channel, 3>& order, int bits);

// The 8-bit plane the search reads. 8-bit samples are taken as they are.
// 16-bit samples are stretched over their own range: the least becomes 0, the
// greatest 255, the rest rounded to nearest. The score compares shapes, not
// levels (a gain or an offset changes nothing), so the stretch loses nothing
// it needs, and 12-bit or dim scans keep all 256 levels instead of the few a
// plain division by 257 would leave them. A flat plane becomes all 0.
[[nodiscard]] byte_plane search_plane(const sample_plane& plane, int bits);

// The window's composition (workspace/compose.h) of planes of any size and
// depth: the same normalised offsets, output size and source pixels.
[[nodiscard]] channel_planes compose_planes(const channel_planes& source, channel_offsets offsets);

}  // namespace zorv::cli
