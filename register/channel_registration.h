#pragma once
// One channel registered on the reference: a coarse search over the whole
// frame, refinement down the pyramid, the model chosen on the finest level
// whose tiles agree, and what its tiles leave, with what else they say about
// how far the map can be trusted (doubts.h turns that into reasons).
//
// Coordinates: frame pixels, the reference's for a tile's centre and the
// channel's where its map leads.

#include <optional>
#include <string>
#include <vector>

#include "register/model_choice.h"
#include "register/models.h"
#include "register/pyramid.h"
#include "register/registration.h"

namespace zorv::reg {

// What one channel's registration found.
struct channel_result {
    fitted_map map;                   // the reference's frame pixels -> the channel's
    std::vector<tile_residual> left;  // residuals at the tiles used
    int used = 0, tried = 0;
    bool ambiguous = false, no_detail = false;
    std::vector<std::string> unchecked_corners;  // corners of the frame without a tile used near them
    double beyond_model = 0;  // how far a local field fitted to the tiles departs from the model at them, pixels
    // The tiles the map was fitted on: each centre (reference frame pixels) and where the channel shows it.
    std::vector<point_pair> used_pairs;
    std::optional<fitted_map> field;   // a local field fitted to those tiles (the map itself when it is one)
    double field_over_map = 0;         // its F statistic over a global map (0: a local map, or too few tiles)
    std::optional<rival_model> rival;  // a wider model the tiles the model was chosen on favour, but not enough
    double tile_noise = 0;             // how far a tile lies from the map (a forced one: from the widest fit), one
                                       // coordinate, as that fit's deviation: pixels
    int noise_tiles = 0;               // the tiles tile_noise was read on
    bool noise_after_rival = false;    // read after an affine fit, the tiles found around a forced map
    std::string short_of_forced;       // why the model forced on the plate was not fitted, if it was not
    double hidden_warp = 0;  // the smallest warp (rms over the tiles) a local field would show on them, pixels
    // The narrower model the last level's tiles carried, where the map a coarser level measured was kept.
    std::optional<model_kind> carried_only;
};

// `ref_mask`, `ch_mask`: the frames' usable areas on a level of `mask_factor`
// frame pixels a side; `frame`: the frames' size.
[[nodiscard]] channel_result register_channel(const pyramid& ref, const pyramid& ch, const mask& ref_mask,
                                              const mask& ch_mask, int mask_factor, size frame,
                                              const registration_options& options);

}  // namespace zorv::reg
