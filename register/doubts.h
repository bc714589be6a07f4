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

// The reasons the tiles give. `reach`: how far the coarse search looked each
// way from the frame's middle, frame pixels, as `max_shift` (--max-shift) set it.
[[nodiscard]] std::vector<std::string> doubts_at_tiles(channel c, const channel_result& found, size frame, double reach,
                                                       double max_shift);

// The reasons that look beyond the tiles, over the output area; under
// --integer (`integer`) the map is rounded and no field is weighed against it.
[[nodiscard]] std::vector<std::string> doubts_over_output(channel c, const channel_result& found, const rect& output,
                                                          size frame, bool integer);

}  // namespace zorv::reg
