#pragma once
// What a channel's map leaves at its tiles, and the reasons its registration
// cannot be trusted: from the tiles (too few agree, what is left, a warp they
// could hide) and from where the output lies beyond them (a map carried there
// unmeasured, a wider model or a local field that would lie elsewhere).
// Each reason starts with the channel's name.
//
// Coordinates: the reference's frame pixels, the output area among them.

#include <string>
#include <vector>

#include "core/channel.h"
#include "register/channel_registration.h"

namespace zorv::reg {

// The lengths of the shifts left at a channel's tiles: median, 95th percentile, largest; pixels.
[[nodiscard]] residual_figures residual_of(const std::vector<tile_residual>& left);

// How far the map may be off at a corner of the output, read from the tiles
// used (`used`) nearest it: the map's model fitted again without them (an
// eighth of the tiles, at least 3) misses them, together, by more than their
// imprecision and the refit's explain, and that miss is carried to the corner in
// proportion to how far the corner lies from the tiles against how far they lay
// from the rest (a bend the model cannot follow leaves it off, to first order,
// by the bend's slope times the distance). A warp or shear that bends beyond
// where the tiles gather shows first in the tiles nearest that edge. A local
// field is refitted as a local field: beyond its tiles it levels off as the
// refit does beyond the rest, so the refit's miss there is how far its levelling
// off misses a bend. Reference frame pixels; nothing where fewer than 12 tiles
// were used, nor at a corner whose refit too few tiles trust.
struct held_out_miss {
    double at_corner = 0;  // pixels
    double miss = 0;       // at the tiles held out, beyond their imprecision, pixels
    double carried = 0;    // the corner's distance from the tiles over theirs from the rest
    point_d corner;
};
[[nodiscard]] held_out_miss miss_beyond_held_out_tiles(model_kind model, const std::vector<point_pair>& used,
                                                       const rect& output, size frame);

// The reasons the tiles give. `reach`: how far the coarse search looked each
// way from the frame's middle, frame pixels, as `max_shift` (--max-shift) set it.
[[nodiscard]] std::vector<std::string> doubts_at_tiles(channel c, const channel_result& found, size frame, double reach,
                                                       double max_shift);

// The reasons that look beyond the tiles, over the output area; under
// --integer (`integer`) the map is rounded and no field is weighed against it.
[[nodiscard]] std::vector<std::string> doubts_over_output(channel c, const channel_result& found, const rect& output,
                                                          size frame, bool integer);

}  // namespace zorv::reg
